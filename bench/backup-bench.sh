#!/usr/bin/env bash
# Backs up a generated directory of mixed text and binary files with Orvane and with `zip -r -q`
# at the same level, side by side on the same data, and prints the time ratios, Orvane's peak
# memory and the machine's load while each level ran (the ratios only compare runs made together).
#
#   bench/backup-bench.sh
#
# ORVANE_BENCH_BUILD       build directory (default: build-bench in the source tree)
# ORVANE_BENCH_BACKUP_MIB  size of the directory in MiB (default 1024)
# ORVANE_BENCH_RUNS        runs whose median is taken (default 3)
# ORVANE_BENCH_BACKUP_BIN  an orvane-bench-backup already built (skips the release build)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BENCH_BUILD:-$src/build-bench}
mib=${ORVANE_BENCH_BACKUP_MIB:-1024}
runs=${ORVANE_BENCH_RUNS:-3}

backup=${ORVANE_BENCH_BACKUP_BIN:-}
if [[ -z $backup ]]; then
    echo "building release binaries in $build ..."
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF > /dev/null
    cmake --build "$build" -j"${ORVANE_BENCH_JOBS:-2}" --target orvane-bench-backup > /dev/null
    backup=$build/bench/orvane-bench-backup
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-backup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
data=$work/private
mkdir -p "$data"

echo "generating $mib MiB of text and binary files ..."
# Half text (compressible source-like lines), half random bytes, in files of 64 KiB to 4 MiB
# spread over sub-directories.
python3 - "$data" "$mib" <<'PY'
import os, random, sys
root, mib = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = [b"begin", b"end;", b"procedure", b"var", b"integer", b"string", b"if", b"then", b"else", b"Result", b":=", b"// note"]
left, n = mib << 20, 0
while left > 0:
    size = min(left, random.choice([64, 256, 1024, 4096]) << 10)
    d = os.path.join(root, "dir%02d" % (n % 16))
    os.makedirs(d, exist_ok=True)
    if n % 2 == 0:
        line = lambda: b" ".join(random.choice(words) for _ in range(10)) + b"\n"
        chunk = b"".join(line() for _ in range(2000))
        body = (chunk * (size // len(chunk) + 1))[:size]
        name = "unit%05d.pas" % n
    else:
        body = os.urandom(size)
        name = "data%05d.bin" % n
    with open(os.path.join(d, name), "wb") as f:
        f.write(body)
    left -= size
    n += 1
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for level in 0 6; do
    ours=() theirs=() peak=0
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/ours.zip" "$work/theirs.zip"
        read -r secs kib < <("$backup" "$data" "$work/ours.zip" "$level")
        ours+=("$secs")
        (( kib > peak )) && peak=$kib
        start=$(date +%s.%N)
        (cd "$data" && zip -r -q "-$level" "$work/theirs.zip" .)
        end=$(date +%s.%N)
        theirs+=("$(echo "$end - $start" | bc -l)")
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    t=$(printf '%s\n' "${theirs[@]}" | median)
    printf 'backup level %d: orvane %.2fs, zip %.2fs, ratio %.2f, peak memory %d KiB (%d MiB of data; load %s)\n' \
        "$level" "$o" "$t" "$(echo "$o / $t" | bc -l)" "$peak" "$mib" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
