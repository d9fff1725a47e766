#!/usr/bin/env bash
# Builds the release binaries in a build directory of their own, then measures Orvane against its
# peers side by side on the same data in temp directories, and prints the ratios.
#
#   bench/run-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_MIB       size of the transfer file in MiB (default 512)
# ORVANE_BENCH_FILES     files of the smaller status project (default 10000; the larger one: status-bench.sh)
# ORVANE_BENCH_PG        host:port of a PostgreSQL server for the status and database-store benches (optional;
#                        its user postgres may create databases)
# ORVANE_BENCH_CHECKIN   files of the check-in batch (default 1000)
# ORVANE_BENCH_CHECKOUT  files of the smaller check-out batch (default 100)
# ORVANE_BENCH_SCALE     files of the scale project (sync, master list window; default 100000)
# ORVANE_BENCH_SCALE_RUNS  runs of sync and cp -r whose median is taken (default 3)
#
# The svn ratios need Debian's subversion package; without it they are left out.
# ORVANE_BENCH_RUNS      runs whose median is taken (default 5)
set -euo pipefail

. "$(dirname "$0")/common.sh"
mib=${ORVANE_BENCH_MIB:-512}
nstatus=${ORVANE_BENCH_FILES:-10000}
ncheckin=${ORVANE_BENCH_CHECKIN:-1000}
ncheckout=${ORVANE_BENCH_CHECKOUT:-100}
runs=${ORVANE_BENCH_RUNS:-5}

echo "building release binaries in $build ..."
echo "machine: $(nproc) cores; peers and Orvane measured in this one run, on the same files"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-cli orvane-bench-transfer orvane-bench-populate orvane-bench-flows > /dev/null
cli=$build/src/cli/orvane-cli
transfer=$build/bench/orvane-bench-transfer
populate=$build/bench/orvane-bench-populate
flowbench=$build/bench/orvane-bench-flows

bench_workdir orvane-bench

have_svn=$(command -v svn || true)
now() { date +%s%N; }
# Wall-clock seconds of running the command once.
timed() {
    local start
    start=$(now)
    "$@" > /dev/null
    awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }'
}
# The median of the nanosecond times given, in seconds.
middle() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'; }
# Median wall-clock seconds of running the command $runs times.
median() {
    local times=() start
    for ((i = 0; i < runs; i++)); do
        start=$(now)
        "$@" > /dev/null
        times+=($(($(now) - start)))
    done
    middle "${times[@]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A database with one project whose private directory holds $2 files under control ($3 bytes of
# filler each, default 160), the same tree committed to git, and, with subversion, imported into
# a file:// repository whose working copy is $work/$1/svn.
project() {
    local name=$1 count=$2 bytes=${3:-160}
    export ORVANE_DATABASE=$work/$name/db
    mkdir -p "$work/$name/db" "$work/$name/master" "$work/$name/private"
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$work/$name/master" --client bench --filter '*.c' > /dev/null
    "$cli" use Bench --private "$work/$name/private" > /dev/null
    "$populate" "$ORVANE_DATABASE" ADM "$count" "$bytes"
    # The same tree, committed, for git.
    cp -r "$work/$name/private" "$work/$name/git"
    git -C "$work/$name/git" init -q
    git -C "$work/$name/git" add -A
    git -C "$work/$name/git" commit -q -m init
    if [ -n "$have_svn" ]; then
        svnadmin create "$work/$name/svnrepo"
        svn import -q "$work/$name/private" "file://$work/$name/svnrepo/trunk" -m init
        svn checkout -q "file://$work/$name/svnrepo/trunk" "$work/$name/svn"
    fi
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
        read -r seconds kib < <("$transfer" "$big" "$work" "$@")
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
echo "orvane transfer: ${t_orv}s   cp twice: ${t_cp}s"
echo "ratio against cp: $(ratio "$t_orv" "$t_cp") (bar: 1.5)"
echo "with Files/SyncToDisk=true: ${t_orvsync}s   cp twice, each copy synced: ${t_cpsync}s   ratio: $(ratio "$t_orvsync" "$t_cpsync")"
echo "peak memory of the transfer process: $((peak / 1024)) MiB (bar: 64 MiB)"
# The same through a project store kept in the database: a SQLite file here, and the server of
# $ORVANE_BENCH_PG when it is set.
peak=0
mkdir -p "$work/store-db"
transfer_median "$work/store-db"
echo "database store on SQLite: ${t_med}s   ratio against cp twice: $(ratio "$t_med" "$t_cp") (bar: 1.5)"
if [ -n "${ORVANE_BENCH_PG:-}" ]; then
    transfer_median "postgresql://postgres@$ORVANE_BENCH_PG/postgres"
    echo "database store on PostgreSQL: ${t_med}s   ratio against cp twice: $(ratio "$t_med" "$t_cp") (bar: 2.0)"
else
    echo "database store on PostgreSQL: not run (set ORVANE_BENCH_PG)"
fi
echo "peak memory of the database store transfers: $((peak / 1024)) MiB (bar: 64 MiB)"
rm -rf "$big" "$work/store-db"

# ==== check-out and check-in: the database store against the master directory (bench/store-bench.sh) ====
echo
ORVANE_BENCH_NO_BUILD=1 ORVANE_BENCH_BUILD=$build ORVANE_BENCH_COUNTS="$ncheckout $ncheckin" "$src/bench/store-bench.sh"
# ==== end of the store comparison ====

# ==== status: cost per file against git status (bench/status-bench.sh) ====
echo
echo "== orvane-cli status against git status on the same clean trees, and the cost per file"
ORVANE_BENCH_NO_BUILD=1 ORVANE_BENCH_BUILD=$build ORVANE_BENCH_SMALL=$nstatus ORVANE_BENCH_RUNS=$runs "$src/bench/status-bench.sh"
# ==== end of status ====

# ==== folders: a tree of 500 folders against a flat project, and a real tree (bench/folder-bench.sh) ====
echo
ORVANE_BENCH_NO_BUILD=1 ORVANE_BENCH_BUILD=$build ORVANE_BENCH_RUNS=$runs "$src/bench/folder-bench.sh"
# ==== end of folders ====
# The master list benchmark below reads this project.
project status "$nstatus"

echo
echo "== statements and write transactions per file of the core's batch flows ($ncheckin files, in process)"
project flows "$ncheckin"
while read -r what files seconds statements transactions filesyncs dirsyncs; do
    echo "$what of $files files: ${seconds}s   per file: $statements statements, $transactions write transactions, $filesyncs file syncs, $dirsyncs directory syncs"
done < <("$flowbench" "$ORVANE_DATABASE" ADM "$ncheckin")

# Orvane's time against a peer's: the line and its ratio with the bar.
versus() { # label orvane-seconds peer-label peer-seconds bar
    echo "$1: ${2}s   $3: ${4}s   ratio: $(ratio "$2" "$4") (bar: $5)"
}

for count in "$ncheckout" "$ncheckin"; do
    echo
    echo "== checking out $count files against svn lock of the same files"
    project "co$count" "$count"
    mapfile -t names < <(cd "$work/co$count/private" && ls)
    t_orv=$(timed "$cli" checkout "${names[@]}")
    if [ -n "$have_svn" ]; then
        t_svn=$(cd "$work/co$count/svn" && timed svn lock -q "${names[@]}")
        versus "orvane-cli checkout" "$t_orv" "svn lock" "$t_svn" 1.0
    else
        echo "orvane-cli checkout: ${t_orv}s   (svn not installed)"
    fi
done

echo
echo "== checking in the $ncheckin changed files against svn commit and git add -A && git commit"
# The co$ncheckin project's files are checked out (and locked in svn) from the step above.
names=()
mapfile -t names < <(cd "$work/co$ncheckin/private" && ls)
for f in "${names[@]}"; do
    for tree in private git svn; do
        [ -d "$work/co$ncheckin/$tree" ] && echo "changed" >> "$work/co$ncheckin/$tree/$f"
    done
done
t_orv=$(timed "$cli" checkin "${names[@]}")
t_git=$(cd "$work/co$ncheckin/git" && timed sh -c 'git add -A && git commit -q -m change')
echo "orvane-cli checkin: ${t_orv}s ($(awk -v t="$t_orv" -v n="$ncheckin" 'BEGIN { printf "%.2f", t * 1000 / n }') ms per file)"
versus "orvane-cli checkin" "$t_orv" "git add + commit" "$t_git" 3.0
if [ -n "$have_svn" ]; then
    t_svn=$(cd "$work/co$ncheckin/svn" && timed svn commit -q -m change)
    versus "orvane-cli checkin" "$t_orv" "svn commit" "$t_svn" 1.0
fi

echo
echo "== one 10 KiB file checked out and checked in, each a whole process, against svn lock and svn commit"
project one 1 10240
t_orvout=$(timed "$cli" checkout f00000.c)
echo "changed" >> "$work/one/private/f00000.c"
t_orvin=$(timed "$cli" checkin f00000.c)
if [ -n "$have_svn" ]; then
    t_svnout=$(cd "$work/one/svn" && timed svn lock -q f00000.c)
    echo "changed" >> "$work/one/svn/f00000.c"
    t_svnin=$(cd "$work/one/svn" && timed svn commit -q -m change)
    versus "orvane-cli checkout" "$t_orvout" "svn lock" "$t_svnout" 1.0
    versus "orvane-cli checkin" "$t_orvin" "svn commit" "$t_svnin" 1.0
else
    echo "orvane-cli checkout: ${t_orvout}s   checkin: ${t_orvin}s   (svn not installed)"
fi

# ---- h-scale: the scale project (populate, sync against cp -r, the master list window) ----
nscale=${ORVANE_BENCH_SCALE:-100000}
scale_runs=${ORVANE_BENCH_SCALE_RUNS:-3}
scale=$work/scale
echo
echo "== a $nscale-file project: 20 categories, three archived versions for every tenth file, ten events per file"
export ORVANE_DATABASE=$scale/db
mkdir -p "$scale/db" "$scale/master" "$scale/private"
"$cli" setup "$ORVANE_DATABASE" > /dev/null
"$cli" --yes projects add Scale --master "$scale/master" --client bench --filter '*.c' > /dev/null
"$cli" use Scale --private "$scale/private" > /dev/null
read -r _ files cats versions events seconds < <("$populate" "$ORVANE_DATABASE" ADM "$nscale")
echo "populate: $files files, $cats categories, $versions archived versions, $events events in ${seconds}s (load: $(cut -d' ' -f1-3 /proc/loadavg))"

echo
echo "== orvane-cli sync of $nscale new files into an empty private directory against cp -r of the same plain bytes"
cp -r "$scale/private" "$scale/plain"
sync_times=() cp_times=()
for ((i = 0; i < scale_runs; i++)); do
    find "$scale/private" -mindepth 1 -delete
    sync
    start=$(now); "$cli" sync > /dev/null; sync_times+=($(($(now) - start)))
    got=$(find "$scale/private" -type f | wc -l)
    [ "$got" -eq "$nscale" ] || echo "sync fetched $got of $nscale files"
    rm -rf "$scale/copy"
    sync
    start=$(now); cp -r "$scale/plain" "$scale/copy"; cp_times+=($(($(now) - start)))
done
t_sync=$(middle "${sync_times[@]}")
t_cpr=$(middle "${cp_times[@]}")
versus "orvane-cli sync" "$t_sync" "cp -r" "$t_cpr" 1.5
echo "per file: $(awk -v a="$t_sync" -v b="$t_cpr" -v n="$nscale" 'BEGIN { printf "sync %.1f us, cp -r %.1f us", a * 1e6 / n, b * 1e6 / n }') (load: $(cut -d' ' -f1-3 /proc/loadavg))"
rm -rf "$scale/copy" "$scale/plain"

echo
echo "== the desktop program's master list refresh on $nscale files, to the list shown, against the core's status computation alone"
cmake -S "$src" -B "$build" -DORVANE_BUILD_GUI=ON > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-masterlist > /dev/null
read -r t_gui t_core resident peak < <(QT_QPA_PLATFORM=offscreen "$build/bench/orvane-bench-masterlist" "$scale/db" ADM "$runs" 2> /dev/null)
echo "RefreshMasterList to the list shown: ${t_gui}s   status computation in the core: ${t_core}s"
echo "ratio: $(ratio "$t_gui" "$t_core") (bar: 1.5)"
echo "resident with the list shown: ${resident} MiB (bar: 150 MiB)   peak of the run: ${peak} MiB (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# ---- end of h-scale ----

echo
echo "== file windows: a 1 GiB binary file to its hex page painted, a 20 MiB text file to its text page, form conversion"
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-filewindow > /dev/null
mkdir -p "$work/files"
head -c 1048576 /dev/urandom > "$work/files/big.bin"
truncate -s 1G "$work/files/big.bin"
awk 'BEGIN { for (i = 0; i < 370000; i++) printf "line %d of a text file for the file window benchmark\n", i }' > "$work/files/text.txt"
largest=$(ls -S "$src"/tests/data/dfm/*.bin.dfm | head -1)
read -r t_hex extra t_text t_form < <(QT_QPA_PLATFORM=offscreen "$build/bench/orvane-bench-filewindow" "$work/files/big.bin" "$work/files/text.txt" "$largest" 1000 2> /dev/null)
# head ends xxd early with SIGPIPE, which is no failure here.
start=$(now); { xxd "$work/files/big.bin" || true; } | head -c 1M > /dev/null; t_xxd=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
start=$(now); cat "$work/files/text.txt" > /dev/null; t_cat=$(awk -v n=$(($(now) - start)) 'BEGIN { printf "%.4f", n / 1e9 }')
echo "1 GiB to the hex page painted: ${t_hex}s, ${extra} MiB more than an empty window (bar: 64 MiB)   xxd | head -c 1M: ${t_xxd}s"
echo "20 MiB text to the text page shown: ${t_text}s   cat: ${t_cat}s   ratio: $(ratio "$t_text" "$t_cat")"
echo "$(basename "$largest") to text and back: ${t_form} µs per conversion"
