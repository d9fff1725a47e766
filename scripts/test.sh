#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds once (Debug, address and
# undefined-behaviour sanitizers on), starts a throw-away PostgreSQL server and runs every suite
# in that build. Started as root, the suites run as an unprivileged account, so file modes are
# really tested. Prints the time of each stage at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stages=() started=$SECONDS stage_name="" stage_start=$SECONDS
stage() { # ends the running stage and starts the next
  [ -n "$stage_name" ] && stages+=("$(printf '%-34s %5d s' "$stage_name" $((SECONDS - stage_start)))")
  stage_name=$1 stage_start=$SECONDS
  echo "== $1 =="
}
pgdir=""
finish() {
  [ -n "$pgdir" ] && ./scripts/pg-test-server.sh stop "$pgdir"
  stage ""
  echo "== stage times =="
  printf '  %s\n' "${stages[@]}"
  printf '  %-34s %5d s\n' "total" $((SECONDS - started))
}
trap finish EXIT

stage "install what is missing"
./scripts/install-deps.sh

stage "build (Debug, ASan + UBSan)"
jobs=$(nproc)
# Line tables are all a sanitizer report needs; the benchmarks build in their own Release tree.
# Sources compile in batches of eight per target (a test batch costs about 40 % of its files
# compiled one by one: the test framework's templates are instantiated once), and lld links.
linker=()
command -v ld.lld >/dev/null && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORVANE_SANITIZE=ON \
  -DORVANE_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 "${linker[@]}" >/dev/null
cmake --build build -j"$jobs"

stage "start PostgreSQL"
pgdir=$(mktemp -d /tmp/orvane-pg.XXXXXX)
port=${ORVANE_TEST_PG_PORT:-55432}
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done # first free port
./scripts/pg-test-server.sh start "$pgdir" "$port"

# The suites run as a plain user: root ignores file modes, so a read-only copy or an unwritable
# folder would pass unseen.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  tester=${ORVANE_TEST_USER:-orvane-test}
  if ! id "$tester" >/dev/null 2>&1; then
    useradd --system --create-home --home-dir "/var/lib/$tester" --shell /usr/sbin/nologin "$tester"
  fi
  home=$(getent passwd "$tester" | cut -d: -f6)
  chown -R "$tester" build
  as_user=(runuser -u "$tester" -- env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR= USER="$tester" LOGNAME="$tester")
  echo "suites run as $tester (uid $(id -u "$tester"))"
fi

export ORVANE_TEST_PG_URI="postgresql://postgres@127.0.0.1:$port/postgres"
export QT_QPA_PLATFORM=offscreen
# Leaks fail a test; what Qt's and the drivers' own libraries keep until exit is suppressed. The
# clock shim is preloaded ahead of the sanitizer runtime in some tests.
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0
export LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

stage "every suite (core, command line, windows, package)"
# Twice as many at once as there are cores: most cases spend their time waiting on the processes
# and servers they drive.
status=0
"${as_user[@]}" ctest --test-dir build --output-on-failure -j"$((jobs * 2))" 2>&1 | tee /tmp/orvane-ctest.log || status=1
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
cp /tmp/orvane-ctest.log build/ctest.log 2>/dev/null || true
pg_passed=$(grep -cE '/Postgres .*Passed' build/ctest.log || true)
pg_skipped=$(grep -cE '/Postgres .*Skipped' build/ctest.log || true)
echo "== PostgreSQL cases: $pg_passed passed, $pg_skipped skipped =="
if [ "$pg_passed" -eq 0 ] || [ "$pg_skipped" -ne 0 ]; then echo "PostgreSQL cases did not all run"; status=1; fi
exit $status
