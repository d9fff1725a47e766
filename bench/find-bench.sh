#!/usr/bin/env bash
# The batch find against grep on the same private directory, and its memory on one large file.
# Every figure is given as wall time and as processor time (user and system, all threads).
#
#   bench/find-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_FIND_FILES / ORVANE_BENCH_FIND_MIB   the many-files case (default 10000 files, 200 MiB)
# ORVANE_BENCH_BIG_MIB   the one-file case (default 1024)
# ORVANE_BENCH_RUNS      runs whose median is taken (default 5)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}
files=${ORVANE_BENCH_FIND_FILES:-10000}
mib=${ORVANE_BENCH_FIND_MIB:-200}
big=${ORVANE_BENCH_BIG_MIB:-1024}
runs=${ORVANE_BENCH_RUNS:-5}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-find orvane-cli orvane-bench-populate > /dev/null
bench=$build/bench/orvane-bench-find
cli=$build/src/cli/orvane-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-find-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD='' ORVANE_USER=ADM ORVANE_DATABASE=$work/db

# "wall cpu" in seconds of one run of a command, its output thrown away.
timed() {
    local TIMEFORMAT='%R %U %S'
    { time "$@" > /dev/null 2>&1; } 2>&1 | awk '{print $1, $2 + $3}'
}
# The scan alone, as the bench program times it inside: "wall cpu".
scanned() { "$bench" count "$@" | awk '{print $6, $10}'; }
# Median of each column over the runs of a command printing "wall cpu".
median_of() {
    local out
    out=$(for ((i = 0; i < runs; i++)); do "$@"; done)
    paste <(cut -d' ' -f1 <<< "$out" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') \
        <(cut -d' ' -f2 <<< "$out" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
}
compare() { # what, ours "wall cpu", grep's "wall cpu"
    read -r ow oc <<< "$2"
    read -r gw gc <<< "$3"
    awk -v w="$1" -v ow="$ow" -v oc="$oc" -v gw="$gw" -v gc="$gc" 'BEGIN {
        printf "%s: orvane %.3f s (cpu %.3f), grep %.3f s (cpu %.3f), ratio %.2f, cpu ratio %.2f (bar 1.0)\n", w, ow, oc, gw, gc, ow/gw, oc/gc }'
}

# A project of the many files: rows and master copies from the populate program, private copies
# of source-like text written over them.
mkdir -p "$work/db" "$work/master" "$work/private"
"$cli" setup "$ORVANE_DATABASE" > /dev/null
"$cli" --yes projects add Bench --master "$work/master" --client bench --filter '*.c' > /dev/null
"$cli" use Bench --private "$work/private" > /dev/null
"$build/bench/orvane-bench-populate" "$ORVANE_DATABASE" ADM "$files" 16 > /dev/null
"$bench" gen "$work/private" "$files" "$mib"
cat "$work"/private/* > /dev/null # both sides start from a warm page cache
echo "load: $(uptime | sed 's/.*load average: //') (2 cores; figures are medians of $runs runs)"

for mode in exact folded; do
    flag=; gflag=-rcF; cliflag=--case
    [ $mode = folded ] && { flag=-i; gflag=-rciF; cliflag=; }
    g=$(median_of timed grep $gflag needle "$work/private")
    for kind in $("$bench" kinds); do
        compare "scan ($kind) $mode, $files files" "$(median_of scanned "$work/private" needle $flag --scan "$kind")" "$g"
    done
    # shellcheck disable=SC2086 # an empty flag is no argument
    compare "orvane-cli find $mode, whole command" "$(median_of timed "$cli" find needle $cliflag)" "$g"
done
"$bench" count "$work/private" needle | awk '{print "  counted " $4 " occurrences"}'
grep -rcF needle "$work/private" | awk -F: '{s += $2} END {print "  grep counted " s " lines with one"}'
echo "load: $(uptime | sed 's/.*load average: //')"
rm -rf "$work/private" "$work/master" "$work/db"

"$bench" gen "$work/big" 1 "$big"
"$bench" count "$work/big" needle | awk -v b="$big" '{printf "find in one %d MiB file: %.3f s, peak memory %.1f MiB (bar 64)\n", b, $6, $8}'
