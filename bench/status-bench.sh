#!/usr/bin/env bash
# orvane-cli status against git status on the same clean tree, at two sizes, and the cost per file
# (the difference between the sizes over the difference in files, so the fixed start-up of both
# programs drops out). With ORVANE_BENCH_PG (host:port of a PostgreSQL server whose user postgres
# may create databases) also on the server at the smaller size.
#
#   bench/status-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_NO_BUILD  set to use the binaries already in the build directory as they are
# ORVANE_BENCH_SMALL     files of the smaller project (default 10000)
# ORVANE_BENCH_LARGE     files of the larger project (default 100000)
# ORVANE_BENCH_RUNS      runs whose median is taken (default 5)
# ORVANE_BENCH_PG        host:port of a PostgreSQL server (optional)
set -euo pipefail

. "$(dirname "$0")/common.sh"
small=${ORVANE_BENCH_SMALL:-10000}
large=${ORVANE_BENCH_LARGE:-100000}
runs=${ORVANE_BENCH_RUNS:-5}

bench_build -- orvane-cli orvane-bench-populate
cli=$build/src/cli/orvane-cli
populate=$build/bench/orvane-bench-populate

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-status-bench.XXXXXX")
pgdb=orvane_status_bench_$$
cleanup() {
    chmod -R u+w "$work" 2> /dev/null || true
    rm -rf "$work"
    if [ -n "${ORVANE_BENCH_PG:-}" ]; then
        psql -q -h "${ORVANE_BENCH_PG%:*}" -p "${ORVANE_BENCH_PG#*:}" -U postgres -c "DROP DATABASE IF EXISTS $pgdb" postgres > /dev/null 2>&1 || true
    fi
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM
# No background gc: it would race the timings and the clean-up.
export GIT_CONFIG_COUNT=2 GIT_CONFIG_KEY_0=gc.auto GIT_CONFIG_VALUE_0=0 GIT_CONFIG_KEY_1=maintenance.auto GIT_CONFIG_VALUE_1=false
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.org GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.org

now() { date +%s%N; }
middle() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%d", t[int((NR + 1) / 2)] }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A project of $2 files at data location $3 (a directory by default), the same tree committed to git.
project() {
    local name=$1 count=$2
    export ORVANE_DATABASE=${3:-$work/$name/db}
    mkdir -p "$work/$name/db" "$work/$name/master" "$work/$name/private"
    "$cli" setup "$ORVANE_DATABASE" > /dev/null
    "$cli" --yes projects add Bench --master "$work/$name/master" --client bench --filter '*.c' > /dev/null
    "$cli" use Bench --private "$work/$name/private" > /dev/null
    "$populate" "$ORVANE_DATABASE" ADM "$count"
    cp -r "$work/$name/private" "$work/$name/git"
    git -C "$work/$name/git" init -q
    git -C "$work/$name/git" add -A
    git -C "$work/$name/git" commit -q -m init
    sync
}

# Median nanoseconds of orvane-cli status and of git status into t_orv and t_git; runs alternate,
# so that a change in the machine's load meets both alike.
measure() {
    local name=$1 orv=() gits=() start
    "$cli" status > /dev/null
    git -C "$work/$name/git" status > /dev/null
    for ((i = 0; i < runs; i++)); do
        start=$(now); "$cli" status > /dev/null; orv+=($(($(now) - start)))
        start=$(now); git -C "$work/$name/git" status > /dev/null; gits+=($(($(now) - start)))
    done
    t_orv=$(middle "${orv[@]}")
    t_git=$(middle "${gits[@]}")
}

echo "machine: $(nproc) cores, load $(uptime | sed 's/.*load average: //')"
declare -A orv git
for count in "$small" "$large"; do
    project "s$count" "$count"
    measure "s$count"
    orv[$count]=$t_orv git[$count]=$t_git
    bar=1.25
    [ "$count" = "$large" ] && bar=1.0
    echo "status on $count files: orvane-cli $(ms "$t_orv") ms   git $(ms "$t_git") ms   ratio $(ratio "$t_orv" "$t_git") (bar <= $bar)"
done
per() { awk -v a="$1" -v b="$2" -v n=$((large - small)) 'BEGIN { printf "%.2f", (a - b) / n / 1000 }'; }
p_orv=$(per "${orv[$large]}" "${orv[$small]}")
p_git=$(per "${git[$large]}" "${git[$small]}")
echo "cost per file ($small to $large files): orvane-cli $p_orv us   git $p_git us   ratio $(ratio "$p_orv" "$p_git")"

if [ -n "${ORVANE_BENCH_PG:-}" ]; then
    psql -q -h "${ORVANE_BENCH_PG%:*}" -p "${ORVANE_BENCH_PG#*:}" -U postgres -c "CREATE DATABASE $pgdb" postgres > /dev/null
    project pg "$small" "postgresql://postgres@$ORVANE_BENCH_PG/$pgdb"
    measure pg
    echo "status on $small files, PostgreSQL: orvane-cli $(ms "$t_orv") ms   git $(ms "$t_git") ms   ratio $(ratio "$t_orv" "$t_git") (bar <= 1.5)"
fi
echo "load after: $(uptime | sed 's/.*load average: //')"
