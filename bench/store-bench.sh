#!/usr/bin/env bash
# Check-out and check-in of a batch of files (the core's batch flows, in process) on a project
# whose stored files are in its master directory, against the same project with its stored files
# in the database: on SQLite, and on PostgreSQL when ORVANE_BENCH_PG is set. Each batch size gets
# a fresh project: populated with a master directory on SQLite, then moved by `orvane-cli migrate
# --store database` (not timed), each copy with a private directory of its own.
#
#   bench/store-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_NO_BUILD  set to use the binaries already in the build directory as they are
# ORVANE_BENCH_COUNTS    batch sizes (default "100 1000")
# ORVANE_BENCH_PG        host:port of a PostgreSQL server whose user postgres may create databases (optional)
set -euo pipefail

. "$(dirname "$0")/common.sh"
counts=${ORVANE_BENCH_COUNTS:-100 1000}

bench_build -DORVANE_BUILD_GUI=OFF -- orvane-cli orvane-bench-populate orvane-bench-flows
cli=$build/src/cli/orvane-cli
populate=$build/bench/orvane-bench-populate
flowbench=$build/bench/orvane-bench-flows

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-store-bench.XXXXXX")
pgdbs=()
pg() { psql -q -h "${ORVANE_BENCH_PG%:*}" -p "${ORVANE_BENCH_PG#*:}" -U postgres "$@" postgres > /dev/null; }
cleanup() {
    chmod -R u+w "$work" 2> /dev/null || true
    rm -rf "$work"
    for db in "${pgdbs[@]}"; do pg -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" 2> /dev/null || true; done
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Runs the flows benchmark on data location $1 with private directory $2 and prints its lines
# under label $3; the seconds of each batch go into secs[checkout|checkin].
declare -A secs
flows() {
    export ORVANE_DATABASE=$1
    "$cli" use Bench --private "$2" > /dev/null
    sync # what the set-up wrote is on disk before anything is timed
    while read -r what files seconds statements transactions _; do
        secs[$what]=$seconds
        printf '%-32s %-8s %5d files: %8.3fs   per file %5.1f statements, %4.2f write transactions\n' \
            "$3" "$what" "$files" "$seconds" "$statements" "$transactions"
    done < <("$flowbench" "$1" ADM "$count")
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for count in $counts; do
    echo
    echo "== check-out and check-in of $count files: master directory against the database store"
    base=$work/n$count
    mkdir -p "$base/files" "$base/master" "$base/private"
    export ORVANE_DATABASE=$base/files
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$base/master" --client bench --filter '*.c' > /dev/null
    "$cli" use Bench --private "$base/private" > /dev/null
    "$populate" "$ORVANE_DATABASE" ADM "$count" > /dev/null
    # The copies move before the first run changes anything; each gets the private files as they
    # are (stamps kept).
    targets=("$base/sqlite")
    mkdir -p "$base/sqlite"
    if [ -n "${ORVANE_BENCH_PG:-}" ]; then
        pgdb=orvane_store_bench_${count}_$$
        pgdbs+=("$pgdb")
        pg -c "CREATE DATABASE $pgdb"
        targets+=("postgresql://postgres@$ORVANE_BENCH_PG/$pgdb")
    fi
    for i in "${!targets[@]}"; do
        "$cli" --yes migrate --to "${targets[$i]}" --store database > /dev/null
        cp -a "$base/private" "$base/private$i"
    done

    flows "$base/files" "$base/private" "master directory (SQLite)"
    declare -A files_secs=([checkout]=${secs[checkout]} [checkin]=${secs[checkin]})
    labels=("database store on SQLite" "database store on PostgreSQL")
    for i in "${!targets[@]}"; do
        flows "${targets[$i]}" "$base/private$i" "${labels[$i]}"
        echo "  ratio against the master directory: check-out $(ratio "${secs[checkout]}" "${files_secs[checkout]}")," \
            "check-in $(ratio "${secs[checkin]}" "${files_secs[checkin]}")"
    done
    [ -n "${ORVANE_BENCH_PG:-}" ] || echo "database store on PostgreSQL: not run (set ORVANE_BENCH_PG)"
done
