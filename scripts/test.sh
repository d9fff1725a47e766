#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds, starts a throw-away PostgreSQL
# server and runs every test, then the core tests again under the address/UB sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_GUI=OFF
cmake --build build-asan -j"$jobs" --target orvane-core-tests

pgdir=$(mktemp -d /tmp/orvane-pg.XXXXXX)
port=${ORVANE_TEST_PG_PORT:-55432}
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done # first free port
trap './scripts/pg-test-server.sh stop "$pgdir"' EXIT
./scripts/pg-test-server.sh start "$pgdir" "$port"
export ORVANE_TEST_PG_URI="postgresql://postgres@127.0.0.1:$port/postgres"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir build --output-on-failure -j"$jobs" 2>&1 | tee build/ctest.log || status=1
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
pg_passed=$(grep -cE '/Postgres .*Passed' build/ctest.log || true)
pg_skipped=$(grep -cE '/Postgres .*Skipped' build/ctest.log || true)
echo "== PostgreSQL cases: $pg_passed passed, $pg_skipped skipped =="
if [ "$pg_passed" -eq 0 ] || [ "$pg_skipped" -ne 0 ]; then echo "PostgreSQL cases did not all run"; status=1; fi

echo "== core tests under address and undefined-behaviour sanitizers =="
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  ./build-asan/tests/orvane-core-tests --gtest_brief=1 || status=1
exit $status
