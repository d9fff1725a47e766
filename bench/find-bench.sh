#!/usr/bin/env bash
# The batch find against grep on the same private directory, and its memory on one large file.
#
#   bench/find-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_FIND_FILES / ORVANE_BENCH_FIND_MIB   the many-files case (default 10000 files, 200 MiB)
# ORVANE_BENCH_BIG_MIB   the one-file case (default 1024)
# ORVANE_BENCH_RUNS      runs whose median is taken (default 3)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}
files=${ORVANE_BENCH_FIND_FILES:-10000}
mib=${ORVANE_BENCH_FIND_MIB:-200}
big=${ORVANE_BENCH_BIG_MIB:-1024}
runs=${ORVANE_BENCH_RUNS:-3}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-find > /dev/null
bench=$build/bench/orvane-bench-find
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-find-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_of() { local s; s=$(now); "$@" > /dev/null; echo $(($(now) - s)); }
ours() { "$bench" count "$@" | awk '{print $6 * 1e9}'; }

"$bench" gen "$work/many" "$files" "$mib"
cat "$work"/many/* > /dev/null # both sides start from a warm page cache
for mode in exact folded; do
    flag=; gflag=-rcF
    [ $mode = folded ] && { flag=-i; gflag=-rciF; }
    o=$(for ((i = 0; i < runs; i++)); do ours "$work/many" needle $flag; done | median)
    g=$(for ((i = 0; i < runs; i++)); do time_of grep $gflag needle "$work/many"; done | median)
    awk -v o="$o" -v g="$g" -v m=$mode -v f="$files" 'BEGIN {printf "find %s in %d files: orvane %.3f s, grep %.3f s, ratio %.2f (bar 1.0)\n", m, f, o/1e9, g/1e9, o/g}'
done
"$bench" count "$work/many" needle | awk '{print "  counted " $4 " occurrences"}'
grep -rcF needle "$work/many" | awk -F: '{s += $2} END {print "  grep counted " s " lines with one"}'
rm -rf "$work/many"

"$bench" gen "$work/big" 1 "$big"
"$bench" count "$work/big" needle | awk -v b="$big" '{printf "find in one %d MiB file: %.3f s, peak memory %.1f MiB (bar 64)\n", b, $6, $8}'
