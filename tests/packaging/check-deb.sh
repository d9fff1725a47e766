#!/usr/bin/env bash
# Checks an orvane .deb: lintian finds no error, the dependencies were computed, the launcher and
# metainfo agree, and the programs run from the unpacked files.
#   check-deb.sh DEB          checks DEB
#   check-deb.sh --build DIR  checks $ORVANE_DEB when set, else packages the build tree DIR first
# Exit 77 (skipped) when there is nothing to check.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=${1:-}
if [ "$deb" = --build ]; then
  build=$2
  deb=${ORVANE_DEB:-}
  if [ -z "$deb" ]; then
    require_built "$build"
    # What is checked is the content; gzip packs a sanitizer build in a tenth of xz's time.
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >cpack.log 2>&1) ||
      { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(ls "$work"/cpack/orvane_*.deb)
  fi
fi
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package to check (build one with scripts/package.sh)"
  exit 77
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6xml6 libqt6printsupport6 libqt6sql6 \
           libqt6sql6-sqlite libqt6sql6-psql libzip4 libsqlite3-0; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
else
  echo "lintian not installed: not run"
fi

unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
cli="$unpacked/usr/bin/orvane-cli"
out=$("$cli" --version | head -n1) || fail "orvane-cli --version exits $?"
[ "$out" = "orvane-cli $(dpkg-deb -f "$deb" Version)" ] || fail "orvane-cli --version prints '$out'"
"$cli" --help | grep -q '^usage: orvane-cli ' || fail "orvane-cli --help prints no usage line"
"$unpacked/usr/bin/orvane" --version | grep -q '^orvane ' || fail "orvane --version"

id=$(app_id "$unpacked/usr")
for f in "usr/share/applications/$id.desktop" usr/share/man/man1/orvane.1.gz usr/share/man/man1/orvane-cli.1.gz \
         usr/share/doc/orvane/copyright usr/share/doc/orvane/changelog.gz \
         usr/share/icons/hicolor/scalable/apps/orvane.svg usr/share/icons/hicolor/48x48/apps/orvane.png \
         usr/share/bash-completion/completions/orvane-cli; do
  [ -f "$unpacked/$f" ] || fail "the package lacks /$f"
done
check_guide_named "$unpacked/usr" /usr/share/doc/orvane/guide.md "$unpacked"
echo "package ok"
