#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it: prints the .deb's path last.
# ORVANE_NO_DEPS=1 skips installing what the machine lacks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -n "${ORVANE_NO_DEPS:-}" ] || ./scripts/install-deps.sh
build=${ORVANE_PACKAGE_BUILD:-build-release}
# The package needs only the programs and their data, not the tests.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j"$(nproc)" --target orvane orvane-cli orvane-man orvane-icons orvane-changelog
rm -f "$build"/orvane_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/orvane_*.deb)
./tests/packaging/check-deb.sh "$deb"
echo "$deb"
