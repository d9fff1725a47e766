#!/usr/bin/env bash
# Checks a built orvane .deb: lintian finds no error, the dependencies were computed, and the
# programs run from the unpacked files. Exit 77 (skipped) when no package is given or found.
set -euo pipefail
deb=${1:-${ORVANE_DEB:-}}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package to check (build one with scripts/package.sh)"
  exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libc6; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
else
  echo "lintian not installed: not run"
fi

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/orvane deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
cli="$unpacked/usr/bin/orvane-cli"
out=$("$cli" --version) || fail "orvane-cli --version exits $?"
[ "$out" = "orvane-cli $(dpkg-deb -f "$deb" Version)" ] || fail "orvane-cli --version prints '$out'"
"$cli" --help | grep -q '^usage: orvane-cli ' || fail "orvane-cli --help prints no usage line"
"$unpacked/usr/bin/orvane" --version | grep -q '^orvane ' || fail "orvane --version"
for f in usr/share/applications/org.orvane.Orvane.desktop usr/share/metainfo/org.orvane.Orvane.metainfo.xml \
         usr/share/man/man1/orvane.1.gz usr/share/man/man1/orvane-cli.1.gz usr/share/doc/orvane/copyright \
         usr/share/icons/hicolor/scalable/apps/orvane.svg usr/share/icons/hicolor/48x48/apps/orvane.png \
         usr/share/bash-completion/completions/orvane-cli; do
  [ -f "$unpacked/$f" ] || fail "the package lacks /$f"
done
echo "package ok"
