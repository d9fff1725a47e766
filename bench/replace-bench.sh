#!/usr/bin/env bash
# The batch replace in every file of a project: time per file and its split between check-out,
# rewrite and check-in.
#
#   bench/replace-bench.sh
#
# ORVANE_BENCH_BUILD     build directory (default: build-bench in the source tree)
# ORVANE_BENCH_REPLACE   files of the project (default 1000)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}
count=${ORVANE_BENCH_REPLACE:-1000}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-cli orvane-bench-populate orvane-bench-replace > /dev/null
cli=$build/src/cli/orvane-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-replace-bench.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config ORVANE_PASSWORD= ORVANE_USER=ADM ORVANE_DATABASE=$work/db

mkdir -p "$work/db" "$work/master" "$work/private"
"$cli" setup "$ORVANE_DATABASE" > /dev/null
"$cli" --yes projects add Bench --master "$work/master" --client bench --filter '*.c' > /dev/null
"$cli" use Bench --private "$work/private" > /dev/null
"$build/bench/orvane-bench-populate" "$ORVANE_DATABASE" ADM "$count"
sync

"$build/bench/orvane-bench-replace" "$ORVANE_DATABASE" ADM file FILE |
    awk '{printf "replace in %d files (%d replaced): %.3f s, %.2f ms per file = check-out %.2f + rewrite %.2f + check-in %.2f ms\n", $2, $4, $6, $8, $10, $12, $14}'
