#!/usr/bin/env bash
# Builds the release binaries in a build directory of their own, then measures Orvane against its
# peers side by side on the same data in temp directories, and prints the ratios.
#
#   bench/run-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_MIB       size of the transfer file in MiB (default 512)
# ORVANE_BENCH_FILES     files of the status project (default 10000)
# ORVANE_BENCH_CHECKIN   files of the check-in batch (default 1000)
# ORVANE_BENCH_RUNS      runs whose median is taken (default 5)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}
mib=${ORVANE_BENCH_MIB:-512}
nstatus=${ORVANE_BENCH_FILES:-10000}
ncheckin=${ORVANE_BENCH_CHECKIN:-1000}
runs=${ORVANE_BENCH_RUNS:-5}

echo "building release binaries in $build ..."
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-cli orvane-bench-transfer orvane-bench-populate > /dev/null
cli=$build/src/cli/orvane-cli
transfer=$build/bench/orvane-bench-transfer
populate=$build/bench/orvane-bench-populate

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bench.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.org GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.org

now() { date +%s%N; }
# Median wall-clock seconds of running the command $runs times.
median() {
    local times=() start
    for ((i = 0; i < runs; i++)); do
        start=$(now)
        "$@" > /dev/null
        times+=($(($(now) - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A database with one project whose private directory holds $2 files under control.
project() {
    local name=$1 count=$2
    export ORVANE_DATABASE=$work/$name/db
    mkdir -p "$work/$name/db" "$work/$name/master" "$work/$name/private"
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$work/$name/master" --client bench --filter '*.c' > /dev/null
    "$cli" use Bench --private "$work/$name/private" > /dev/null
    "$populate" "$ORVANE_DATABASE" ADM "$count"
    # The same tree, committed, for git.
    cp -r "$work/$name/private" "$work/$name/git"
    git -C "$work/$name/git" init -q
    git -C "$work/$name/git" add -A
    git -C "$work/$name/git" commit -q -m init
    sync # the set-up's writes are on disk before anything is timed
}

echo
echo "== upload + download of a $mib MiB file against cp of it twice"
big=$work/big.bin
head -c $((mib << 20)) /dev/urandom > "$big"
cp_twice() { cp "$big" "$work/copy1.bin" && cp "$work/copy1.bin" "$work/copy2.bin" && rm -f "$work/copy1.bin" "$work/copy2.bin"; }
cp_twice_synced() { cp "$big" "$work/copy1.bin" && sync "$work/copy1.bin" && cp "$work/copy1.bin" "$work/copy2.bin" && sync "$work/copy2.bin" && rm -f "$work/copy1.bin" "$work/copy2.bin"; }
t_cp=$(median cp_twice)
t_cpsync=$(median cp_twice_synced)
# Median seconds of the transfer program into $t_med; the largest peak memory so far into $peak.
peak=0
transfer_median() {
    local times=() seconds kib
    for ((i = 0; i < runs; i++)); do
        read -r seconds kib < <("$transfer" "$big" "$work")
        times+=("$seconds")
        ((kib > peak)) && peak=$kib
    done
    t_med=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }')
}
export ORVANE_SYNC_TO_DISK=false
transfer_median
t_orv=$t_med
export ORVANE_SYNC_TO_DISK=true
transfer_median
t_orvsync=$t_med
unset ORVANE_SYNC_TO_DISK
rm -f "$big"
echo "orvane transfer: ${t_orv}s   cp twice: ${t_cp}s"
echo "ratio against cp: $(ratio "$t_orv" "$t_cp") (bar: 1.5)"
echo "with Files/SyncToDisk=true: ${t_orvsync}s   cp twice, each copy synced: ${t_cpsync}s   ratio: $(ratio "$t_orvsync" "$t_cpsync")"
echo "peak memory of the transfer process: $((peak / 1024)) MiB (bar: 64 MiB)"

echo
echo "== orvane-cli status on $nstatus files against git status on the same tree (committed, clean)"
project status "$nstatus"
"$cli" status > /dev/null
git -C "$work/status/git" status > /dev/null
# Runs alternate between the two, so that a change in the machine's load meets both alike.
orv_times=() git_times=()
for ((i = 0; i < runs; i++)); do
    start=$(now); "$cli" status > /dev/null; orv_times+=($(($(now) - start)))
    start=$(now); git -C "$work/status/git" status > /dev/null; git_times+=($(($(now) - start)))
done
middle() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'; }
t_orv=$(middle "${orv_times[@]}")
t_git=$(middle "${git_times[@]}")
echo "orvane-cli status: ${t_orv}s   git status: ${t_git}s"
echo "ratio: $(ratio "$t_orv" "$t_git") (bar: 1.0)"

echo
echo "== checking in $ncheckin changed files in one batch against git add -A && git commit"
project checkin "$ncheckin"
mapfile -t names < <(cd "$work/checkin/private" && ls)
"$cli" checkout "${names[@]}" > /dev/null
for f in "${names[@]}"; do
    echo "changed" >> "$work/checkin/private/$f"
    echo "changed" >> "$work/checkin/git/$f"
done
start=$(now)
"$cli" checkin "${names[@]}" > /dev/null
t_orv=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
start=$(now)
(cd "$work/checkin/git" && git add -A && git commit -q -m change)
t_git=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
echo "orvane-cli checkin: ${t_orv}s ($(awk -v t="$t_orv" -v n="$ncheckin" 'BEGIN { printf "%.2f", t * 1000 / n }') ms per file)   git add + commit: ${t_git}s"
echo "ratio: $(ratio "$t_orv" "$t_git") (no bar yet)"

echo
echo "== the desktop program's master list refresh on $nstatus files, to the list shown, against the core's status computation alone"
cmake -S "$src" -B "$build" -DORVANE_BUILD_GUI=ON > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-masterlist > /dev/null
read -r t_gui t_core < <(QT_QPA_PLATFORM=offscreen "$build/bench/orvane-bench-masterlist" "$work/status/db" ADM "$runs" 2> /dev/null)
echo "RefreshMasterList to the list shown: ${t_gui}s   status computation in the core: ${t_core}s"
echo "ratio: $(ratio "$t_gui" "$t_core") (bar: 1.5)"

echo
echo "== file windows: a 1 GiB binary file to its hex page painted, a 20 MiB text file to its text page, form conversion"
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-filewindow > /dev/null
mkdir -p "$work/files"
head -c 1048576 /dev/urandom > "$work/files/big.bin"
truncate -s 1G "$work/files/big.bin"
awk 'BEGIN { for (i = 0; i < 370000; i++) printf "line %d of a text file for the file window benchmark\n", i }' > "$work/files/text.txt"
largest=$(ls -S "$src"/tests/data/dfm/*.bin.dfm | head -1)
read -r t_hex extra t_text t_form < <(QT_QPA_PLATFORM=offscreen "$build/bench/orvane-bench-filewindow" "$work/files/big.bin" "$work/files/text.txt" "$largest" 1000 2> /dev/null)
start=$(now); xxd "$work/files/big.bin" | head -c 1M > /dev/null; t_xxd=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
start=$(now); cat "$work/files/text.txt" > /dev/null; t_cat=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
echo "1 GiB to the hex page painted: ${t_hex}s, ${extra} MiB more than an empty window (bar: 64 MiB)   xxd | head -c 1M: ${t_xxd}s"
echo "20 MiB text to the text page shown: ${t_text}s   cat: ${t_cat}s   ratio: $(ratio "$t_text" "$t_cat")"
echo "$(basename "$largest") to text and back: ${t_form} µs per conversion"
