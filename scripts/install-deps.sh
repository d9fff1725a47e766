#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Orvane.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config git lld
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
      libgl-dev libzip-dev zlib1g-dev libsqlite3-dev libpq-dev libssl-dev libexpected-dev libdtl-dev libgtest-dev libgmock-dev zip unzip
      postgresql postgresql-client xauth xvfb poppler-utils fonts-dejavu-core fonts-liberation2
      desktop-file-utils appstream lintian dpkg-dev man-db)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
