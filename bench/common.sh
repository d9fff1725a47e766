# Sourced by the benchmark scripts: the source tree, the Release build directory, and
# `bench_build [CMAKE_OPTION...] -- TARGET...` to build what a script runs (skipped when
# ORVANE_BENCH_NO_BUILD is set, to use the binaries already in the build directory).
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}

bench_build() {
    local options=()
    while [ "$1" != "--" ]; do options+=("$1"); shift; done
    shift
    [ -n "${ORVANE_BENCH_NO_BUILD:-}" ] && return 0
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" > /dev/null
    cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target "$@" > /dev/null
}

# A scratch directory for the run (removed on exit, read-only files too) as $work, with the
# environment every script's orvane-cli and git runs share: settings inside it, ADM without a
# password, git without background gc (it would race the timings and the clean-up) and with an author.
bench_workdir() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'chmod -R u+w "$work" 2> /dev/null; rm -rf "$work"' EXIT
    export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
    export GIT_CONFIG_COUNT=2 GIT_CONFIG_KEY_0=gc.auto GIT_CONFIG_VALUE_0=0 GIT_CONFIG_KEY_1=maintenance.auto GIT_CONFIG_VALUE_1=false
    export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.org GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.org
}
