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
