#!/usr/bin/env bash
# Projects with folders against flat ones, each step a whole orvane-cli process:
#  - a generated tree of 10,000 files in 500 folders (the same names in every folder: Makefile.am,
#    index.h, ...) put under control with one `add --recursive`, a second user's `sync` of it
#    compared with diff -r, then status, check-out of 100 and of 1,000 files and check-in of the
#    1,000 changed, on it and on a flat project of as many files, in the same run, with git status
#    and git add -A && git commit of the same trees beside them;
#  - `add --recursive` of a real tree (the tip of fmt.bundle) against git add -A && git commit and
#    svn add && svn commit to a file:// repository, with the syncs each issues per file (strace).
#
#   bench/folder-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_NO_BUILD  set to use the binaries already in the build directory as they are
# ORVANE_BENCH_FOLDERS   folders of the generated tree (default 500; 20 files each)
# ORVANE_BENCH_RUNS      runs of status whose median is taken (default 5)
# ORVANE_BENCH_BUNDLE    the real tree's git bundle (default: fmt.bundle of the shared fixtures)
#
# The svn figures need Debian's subversion package, the sync counts strace; without them they are
# left out.
set -euo pipefail

. "$(dirname "$0")/common.sh"
nfolders=${ORVANE_BENCH_FOLDERS:-500}
runs=${ORVANE_BENCH_RUNS:-5}
bundle=${ORVANE_BENCH_BUNDLE:-$src/../shared/fixtures/repos/fmt.bundle}
nfiles=$((nfolders * 20))

bench_build -DORVANE_BUILD_GUI=OFF -- orvane-cli
cli=$build/src/cli/orvane-cli

bench_workdir orvane-folder-bench
have_svn=$(command -v svn || true)
have_strace=$(command -v strace || true)

now() { date +%s%N; }
secs() { awk -v n="$1" 'BEGIN { printf "%.3f", n / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Nanoseconds of running the command once, its output dropped.
timed() {
    local start
    start=$(now)
    "$@" > /dev/null
    echo $(($(now) - start))
}
middle() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%d", t[int((NR + 1) / 2)] }'; }
# The fsync, fdatasync and syncfs calls a command makes, its children included.
syncs() {
    local out=$work/strace.out
    strace -f -c -o "$out" -e trace=fsync,fdatasync,syncfs "$@" > /dev/null
    # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
    awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { n += $4 } END { print n + 0 }' "$out"
}
per_file() { awk -v n="$1" -v f="$2" 'BEGIN { printf "%.2f", n / f }'; }

# A database $1/db$3 with one project "Bench" over private directory $1/private$3, ADM using it;
# filters $2 (space-separated).
project() {
    local filters=() f
    for f in $2; do filters+=(--filter "$f"); done
    export ORVANE_DATABASE=$1/db${3:-}
    mkdir -p "$ORVANE_DATABASE" "$1/master${3:-}" "$1/private${3:-}"
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$1/master${3:-}" --client bench "${filters[@]}" > /dev/null
    "$cli" use Bench --private "$1/private${3:-}" > /dev/null
}

filler=$(head -c 120 /dev/zero | tr '\0' 'x')
# The generated trees: $nfolders folders (50 top folders of nine parts each, and the top folders
# themselves) of 20 files of the same names, or as many files in one flat folder.
make_tree() {
    local root=$1 top part dir
    for ((top = 0; top < nfolders / 10; top++)); do
        for part in '' /part{0..8}; do
            dir=$root/lib$(printf %02d $top)$part
            mkdir -p "$dir"
            for name in Makefile.am index.h util.c f{00..16}.c; do
                printf '/* %s */\n%s\n' "$name" "$filler" > "$dir/$name"
            done
        done
    done
}
make_flat() {
    local root=$1 i
    mkdir -p "$root"
    for ((i = 0; i < nfiles; i++)); do
        printf '/* f%05d.c */\n%s\n' "$i" "$filler" > "$root/$(printf f%05d.c "$i")"
    done
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A result
for kind in flat tree; do
    base=$work/$kind
    set -f
    project "$base" '*.c *.h *.am'
    set +f
    if [ "$kind" = tree ]; then make_tree "$base/private"; else make_flat "$base/private"; fi
    cp -r "$base/private" "$base/git"
    git -C "$base/git" init -q
    git -C "$base/git" add -A
    git -C "$base/git" commit -q -m init
    got=$(find "$base/private" -type f | wc -l)
    folders=$(find "$base/private" -mindepth 1 -type d | wc -l)
    sync

    echo
    echo "== $kind project: $got files in $folders folders"
    t_add=$(timed "$cli" add --recursive "$base/private")
    added=$("$cli" status --json | grep -o '"name"' | wc -l)
    echo "add --recursive: $(secs "$t_add")s for $added files ($(awk -v t="$t_add" -v n="$added" 'BEGIN { printf "%.2f", t / n / 1e6 }') ms per file)"

    # A second user gets the same tree.
    if [ "$kind" = tree ]; then
        "$cli" users add AB --name Bench > /dev/null
        mkdir -p "$base/ab"
        ORVANE_USER=AB "$cli" use Bench --private "$base/ab" > /dev/null
        sync
        t_sync=$(ORVANE_USER=AB timed "$cli" sync)
        if diff -r "$base/private" "$base/ab" > /dev/null; then same="the same tree (diff -r)"; else same="A DIFFERENT TREE"; fi
        echo "second user's sync: $(secs "$t_sync")s, $same"
    fi

    # Status: median of alternating runs against git status.
    orv=() gits=()
    "$cli" status > /dev/null
    git -C "$base/git" status > /dev/null
    for ((i = 0; i < runs; i++)); do
        orv+=($(timed "$cli" status))
        gits+=($(timed git -C "$base/git" status))
    done
    t_status=$(middle "${orv[@]}") t_git=$(middle "${gits[@]}")
    echo "status: orvane-cli $(secs "$t_status")s   git status $(secs "$t_git")s   ratio $(ratio "$t_status" "$t_git") (bar <= 1.25)"
    result[$kind.status]=$t_status

    mapfile -t names < <(cd "$base/private" && find . -type f -printf '%P\n' | sort)
    out100=("${names[@]:0:100}") out1000=("${names[@]:100:1000}")
    t_co100=$(cd "$base/private" && timed "$cli" checkout "${out100[@]}")
    t_co1000=$(cd "$base/private" && timed "$cli" checkout "${out1000[@]}")
    for f in "${out1000[@]}"; do
        echo changed >> "$base/private/$f"
        echo changed >> "$base/git/$f"
    done
    t_ci=$(cd "$base/private" && timed "$cli" checkin "${out1000[@]}")
    t_gitci=$(cd "$base/git" && timed sh -c 'git add -A && git commit -q -m change')
    echo "checkout of 100 files: $(secs "$t_co100")s   of 1,000: $(secs "$t_co1000")s"
    echo "checkin of 1,000 changed files: $(secs "$t_ci")s   git add -A && git commit: $(secs "$t_gitci")s   ratio $(ratio "$t_ci" "$t_gitci") (bar <= 3.0)"
    result[$kind.co100]=$t_co100 result[$kind.co1000]=$t_co1000 result[$kind.ci]=$t_ci result[$kind.add]=$t_add
    rm -rf "$base"/{git,ab}
done

echo
echo "== the tree of $nfolders folders against the flat project (ratio tree / flat)"
for step in add status co100 co1000 ci; do
    printf '%-8s flat %8ss   tree %8ss   ratio %s\n' "$step" "$(secs "${result[flat.$step]}")" "$(secs "${result[tree.$step]}")" \
        "$(ratio "${result[tree.$step]}" "${result[flat.$step]}")"
done

echo
if [ ! -f "$bundle" ]; then
    echo "== a real tree: not run ($bundle not found)"
    exit 0
fi
real=$work/real
git clone -q -b main "$bundle" "$real/clone"
# Hidden files and folders (.git, .github, ...) are no project files, and a filter takes names
# with an extension ('*.*'): all three take the rest.
find "$real/clone" -mindepth 1 -name '.*' -prune -exec rm -rf {} +
find "$real/clone" -type f ! -name '*.*' -delete
nreal=$(find "$real/clone" -type f | wc -l)
nreal_dirs=$(find "$real/clone" -mindepth 1 -type d | wc -l)
echo "== add --recursive of a real tree (tip of $(basename "$bundle"): $nreal files in $nreal_dirs folders) against git and svn"
# A fresh copy of the tree for each program and each round: $1 the directory made.
fresh() { rm -rf "$1" && cp -r "$real/clone" "$1"; }
set -f
project "$real" '*.*'
set +f
fresh "$real/private"
fresh "$real/git"
git -C "$real/git" init -q
if [ -n "$have_svn" ]; then
    svnadmin create "$real/svnrepo"
    svn checkout -q "file://$real/svnrepo" "$real/svn"
    cp -r "$real/clone/." "$real/svn/"
fi
sync
t_add=$(timed "$cli" add --recursive "$real/private")
added=$("$cli" status --json | grep -o '"name"' | wc -l)
t_git=$(cd "$real/git" && timed sh -c 'git add -A && git commit -q -m init')
echo "orvane-cli add --recursive: $(secs "$t_add")s for $added of $nreal files   git add -A && git commit: $(secs "$t_git")s   ratio $(ratio "$t_add" "$t_git")"
if [ -n "$have_svn" ]; then
    t_svn=$(cd "$real/svn" && timed sh -c 'svn add -q --force . && svn commit -q -m init')
    echo "svn add && svn commit: $(secs "$t_svn")s   ratio $(ratio "$t_add" "$t_svn")"
else
    echo "svn add && svn commit: not run (svn not installed)"
fi
if [ -n "$have_strace" ]; then
    # Again on fresh copies, counted: syncs per file added.
    set -f
    project "$real" '*.*' 2
    set +f
    fresh "$real/private2"
    s_orv=$(syncs "$cli" add --recursive "$real/private2")
    fresh "$real/git2" && git -C "$real/git2" init -q
    s_git=$(cd "$real/git2" && syncs sh -c 'git add -A && git commit -q -m init')
    line="syncs per file: orvane-cli $(per_file "$s_orv" "$nreal") ($s_orv)   git $(per_file "$s_git" "$nreal") ($s_git)"
    if [ -n "$have_svn" ]; then
        svnadmin create "$real/svnrepo2"
        svn checkout -q "file://$real/svnrepo2" "$real/svn2"
        cp -r "$real/clone/." "$real/svn2/"
        s_svn=$(cd "$real/svn2" && syncs sh -c 'svn add -q --force . && svn commit -q -m init')
        line="$line   svn $(per_file "$s_svn" "$nreal") ($s_svn)"
    fi
    echo "$line"
else
    echo "syncs per file: not counted (strace not installed)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
