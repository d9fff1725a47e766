#!/bin/bash
# Measures `orvane-cli verify` on a populated project against the engine's own check plus one
# read of every master copy (bar: verify within 1.5 times that), and runs check-out races between
# two processes, printing the double holds (bar: 0) and the time per race.
#   ORVANE_BENCH_BUILD   build directory (default: build-bench in the source tree)
#   ORVANE_BENCH_FILES   files of the verify project (default 10000)
#   ORVANE_BENCH_RACES   check-out races per engine (default 1000)
#   ORVANE_BENCH_NO_BUILD  use the binaries already in the build directory
#   ORVANE_BENCH_PG_URI  an empty postgresql:// database for the races on the server (skipped when unset)
#   ORVANE_BENCH_PARTS   what to run, of "verify sqlite pg" (default: all three)
set -euo pipefail
. "$(dirname "$0")/common.sh"
nfiles=${ORVANE_BENCH_FILES:-10000}
nraces=${ORVANE_BENCH_RACES:-1000}
parts=" ${ORVANE_BENCH_PARTS:-verify sqlite pg} "
want() { [[ $parts == *" $1 "* ]]; }

bench_build -DORVANE_BUILD_GUI=OFF -- orvane-cli orvane-bench-populate
cli=$build/src/cli/orvane-cli
populate=$build/bench/orvane-bench-populate

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-verify-bench.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
now() { date +%s%N; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

# A database at $1 with the project Bench; ADM and AB work on it.
setup() {
    export ORVANE_DATABASE=$1
    mkdir -p "$work/master-$2" "$work/adm-$2" "$work/ab-$2"
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$work/master-$2" --client bench --filter '*.c' > /dev/null
    "$cli" users add AB --name Bench > /dev/null
    "$cli" use Bench --private "$work/adm-$2" > /dev/null
    ORVANE_USER=AB "$cli" use Bench --private "$work/ab-$2" > /dev/null
}

if want verify || want sqlite; then
    mkdir -p "$work/sqlite"
    setup "$work/sqlite" sqlite
fi
if want verify; then
    "$populate" "$ORVANE_DATABASE" ADM "$nfiles" > /dev/null
    sync
    start=$(now)
    "$cli" verify > /dev/null
    tverify=$(($(now) - start))
    start=$(now)
    sqlite3 "$work/sqlite/orvane.db" 'PRAGMA integrity_check' > /dev/null
    find "$work/master-sqlite" -type f -exec cat {} + > /dev/null
    tpeer=$(($(now) - start))
    echo "verify, $nfiles files: $(secs $tverify) s; integrity_check + cat: $(secs $tpeer) s; ratio $(awk -v a=$tverify -v b=$tpeer 'BEGIN { printf "%.2f", a / b }') (bar 1.5)"
fi

# Check-out races: both users take the same file at once; exactly one may hold it.
race() {
    local engine=$1 doubles=0 start total
    start=$(now)
    for ((i = 0; i < nraces; i++)); do
        printf 'race\n' > "$work/adm-$engine/r$i.c"
        "$cli" add "r$i.c" > /dev/null
        ORVANE_USER=AB "$cli" get "r$i.c" > /dev/null
        "$cli" checkout "r$i.c" > /dev/null 2>&1 & a=$!
        ORVANE_USER=AB "$cli" checkout "r$i.c" > /dev/null 2>&1 & b=$!
        ok=0
        wait $a && ok=$((ok + 1)) || true
        wait $b && ok=$((ok + 1)) || true
        [ $ok -gt 1 ] && doubles=$((doubles + 1))
    done
    total=$(($(now) - start))
    echo "$engine: $nraces check-out races, double holds: $doubles (bar 0), $(secs $((total / nraces))) s per race (with its set-up)"
}
want sqlite && race sqlite
if want pg && [ -n "${ORVANE_BENCH_PG_URI:-}" ]; then
    setup "$ORVANE_BENCH_PG_URI" pg
    race pg
fi
