#!/usr/bin/env bash
# The event log at scale: the viewer's first screen and memory, orvane-cli events against sqlite3,
# and the event report as PDF (time per 10,000 events, peak memory at two sizes).
#
#   bench/events-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_NO_BUILD  set to use the binaries already in the build directory as they are
# ORVANE_BENCH_EVENTS    events in the log (default 1000000)
# ORVANE_BENCH_PDF_SMALL events of the smaller report (default 100000)
# ORVANE_BENCH_RUNS      runs whose median is taken (default 5)
set -euo pipefail

. "$(dirname "$0")/common.sh"
n=${ORVANE_BENCH_EVENTS:-1000000}
small=${ORVANE_BENCH_PDF_SMALL:-100000}
runs=${ORVANE_BENCH_RUNS:-5}

bench_build -DORVANE_BUILD_GUI=ON -- orvane-cli orvane-bench-eventviewer
cli=$build/src/cli/orvane-cli
viewer=$build/bench/orvane-bench-eventviewer

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-events-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM QT_QPA_PLATFORM=offscreen

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() { local s; s=$(now); "$@" > /dev/null; echo $(($(now) - s)); }
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A log of $2 events in five projects, written straight into the table.
log_of() {
    local dir=$1 count=$2
    mkdir -p "$dir"
    ORVANE_DATABASE=$dir "$cli" setup "$dir" > /dev/null
    sqlite3 "$dir/orvane.db" "DELETE FROM EVENTS;
        WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i + 1 < $count)
        INSERT INTO EVENTS (ProjCode, Date, Time, User, \"Desc\")
        SELECT i % 5, date('2020-01-01', '+' || (i / 2000) || ' days'), time(i % 86400, 'unixepoch'),
               CASE i % 3 WHEN 0 THEN 'ADM' WHEN 1 THEN 'AB' ELSE 'CD' END,
               'Checked in file ''unit' || i || '.c'' (changed; new version 1.' || printf('%02d', i % 100) || ').'
        FROM c;"
}

log_of "$work/big" "$n"
db=$work/big/orvane.db
keyed='SELECT "Date","Time","User","Desc" FROM EVENTS ORDER BY "ProjCode","Date","Time","User","Unique"'

echo "== event viewer on $n events"
sqlite_first=$(for ((i = 0; i < runs; i++)); do time_of sqlite3 "$db" "$keyed LIMIT 100"; done | median)
out=$("$viewer" "$work/big")
echo "$out"
ours_first=$(echo "$out" | awk '$1 == "first_screen_ms" { print $2 * 1e6 }')
echo "sqlite3 first 100 rows: $(ms "$sqlite_first") ms; viewer first screen: $(ms "$ours_first") ms; ratio $(ratio "$ours_first" "$sqlite_first") (bar <= 2)"
echo "$out" | awk '$1 == "rss_empty_kib" { e = $2 } $1 == "rss_loaded_kib" { l = $2 }
    END { printf "viewer memory above an empty one: %.1f MiB (bar <= 64)\n", (l - e) / 1024 }'

echo "== orvane-cli events > /dev/null"
# Runs alternate, so that a change in the machine's speed during the runs falls on both sides.
pairs=$(for ((i = 0; i < runs; i++)); do
    echo "$(time_of sqlite3 "$db" "$keyed") $(time_of env ORVANE_DATABASE="$work/big" "$cli" events)"
done)
sqlite_all=$(cut -d' ' -f1 <<< "$pairs" | median)
ours_all=$(cut -d' ' -f2 <<< "$pairs" | median)
echo "sqlite3: $(ms "$sqlite_all") ms; orvane-cli events: $(ms "$ours_all") ms; ratio $(ratio "$ours_all" "$sqlite_all") (bar <= 1.5)"

echo "== event report as PDF"
log_of "$work/small" "$small"
for case in "small $small" "big $n"; do
    set -- $case
    /usr/bin/time -f '%e %M' -o "$work/time" env ORVANE_DATABASE="$work/$1" "$cli" report events --pdf "$work/$1.pdf" > "$work/pages"
    read -r secs kib < "$work/time"
    awk -v n="$2" -v s="$secs" -v k="$kib" -v p="$(cut -d' ' -f2 "$work/pages")" \
        'BEGIN { printf "%d events, %d pages: %.1f s, %.3f s per 10,000 events, peak memory %.1f MiB (bar <= 128, flat)\n", n, p, s, s / (n / 10000), k / 1024 }'
done
