#!/usr/bin/env bash
# Sets up what a fresh Debian 12 machine lacks, builds, and starts orvane on the embedded default:
# a shared data directory in ~/OrvaneShared unless the alias already names one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j"$(nproc)" --target orvane orvane-cli
config="${XDG_CONFIG_HOME:-$HOME/.config}/orvane/engine.ini"
if [ -z "${ORVANE_DATABASE:-}" ] && ! grep -qs '^Orvane=' "$config"; then
  shared="${ORVANE_SHARED_DIR:-$HOME/OrvaneShared}"
  mkdir -p "$shared"
  ./build-release/src/cli/orvane-cli setup "$shared"
fi
exec ./build-release/src/gui/orvane "$@"
