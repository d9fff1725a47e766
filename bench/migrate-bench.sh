#!/bin/bash
# Measures `orvane-cli migrate` of a populated SQLite installation (its master directory into the
# database store) to PostgreSQL against the peer: pg_dump and pg_restore of the same rows plus
# `cp -r` of the master directory (bar: migrate within 2.0 times that).
#   ORVANE_BENCH_BUILD   build directory (default: build-bench in the source tree)
#   ORVANE_BENCH_FILES   files of the project (default 100000; every tenth with three archived
#                        versions, ten events a file)
#   ORVANE_BENCH_PG_URI  a postgresql:// URI of a role that may create databases (required)
#   ORVANE_BENCH_NO_BUILD  use the binaries already in the build directory
set -euo pipefail
. "$(dirname "$0")/common.sh"
nfiles=${ORVANE_BENCH_FILES:-100000}
admin=${ORVANE_BENCH_PG_URI:?set ORVANE_BENCH_PG_URI to a server where databases may be created}

bench_build -DORVANE_BUILD_GUI=OFF -- orvane-cli orvane-bench-populate
cli=$build/src/cli/orvane-cli
populate=$build/bench/orvane-bench-populate

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-migrate-bench.XXXXXX")
names=(orvane_migrate_bench orvane_migrate_rows orvane_migrate_peer)
cleanup() {
    for n in "${names[@]}"; do psql -q "$admin" -c "DROP DATABASE IF EXISTS $n WITH (FORCE)" > /dev/null 2>&1 || true; done
    chmod -R u+w "$work"
    rm -rf "$work"
}
trap cleanup EXIT
for n in "${names[@]}"; do
    psql -q "$admin" -c "DROP DATABASE IF EXISTS $n WITH (FORCE)" > /dev/null 2>&1
    psql -q "$admin" -c "CREATE DATABASE $n" > /dev/null
done
uri() { local base=${admin%/*}; echo "$base/$1"; }
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
now() { date +%s%N; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }

mkdir -p "$work/sqlite" "$work/master" "$work/adm"
export ORVANE_DATABASE=$work/sqlite
"$cli" setup "$ORVANE_DATABASE" > /dev/null
"$cli" --yes projects add Bench --master "$work/master" --client bench --filter '*.c' --vcontrol > /dev/null
"$cli" use Bench --private "$work/adm" > /dev/null
"$populate" "$ORVANE_DATABASE" ADM "$nfiles" > /dev/null
objects=$(find "$work/master" -type f | wc -l)
events=$(sqlite3 "$work/sqlite/orvane.db" 'SELECT count(*) FROM EVENTS')
sync

start=$(now)
"$cli" --yes migrate --to "$(uri orvane_migrate_bench)" --store database > "$work/summary.txt"
tmigrate=$(($(now) - start))

# The peer moves the same rows: they are put on the server first (not timed), then dumped and
# restored, and the master directory is copied.
"$cli" --yes migrate --to "$(uri orvane_migrate_rows)" > /dev/null
sync
start=$(now)
pg_dump -Fc -f "$work/rows.dump" "$(uri orvane_migrate_rows)"
pg_restore -d "$(uri orvane_migrate_peer)" "$work/rows.dump"
cp -r "$work/master" "$work/master-copy"
sync
tpeer=$(($(now) - start))

echo "migrate SQLite -> PostgreSQL, $nfiles files ($objects stored objects, $events events): $(secs $tmigrate) s;" \
    "pg_dump + pg_restore + cp -r: $(secs $tpeer) s; ratio $(awk -v a=$tmigrate -v b=$tpeer 'BEGIN { printf "%.2f", a / b }') (bar 2.0)"
