# What the packaging checks share; sourced.
fail() { echo "FAIL: $*"; exit 1; }

# Exits 77 (skipped) unless the build tree $1 holds everything an install takes.
require_built() {
  local f
  for f in src/cli/orvane-cli src/gui/orvane data/orvane-cli.1.gz data/changelog.gz data/icons/256x256/apps/orvane.png; do
    [ -e "$1/$f" ] || { echo "not built: $f"; exit 77; }
  done
}

# The application id of the installed tree under $1 (its share directory's parent): the metainfo's
# <id>, which names the metainfo and launcher files too.
app_id() {
  local metainfo id
  metainfo=$(ls "$1"/share/metainfo/*.metainfo.xml)
  id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
  [ "$metainfo" = "$1/share/metainfo/$id.metainfo.xml" ] || fail "the metainfo of $id is named $metainfo"
  [ -f "$1/share/applications/$id.desktop" ] || fail "no launcher $id.desktop"
  echo "$id"
}

# Fails unless the orvane(1) page under the prefix $1 names the guide at $2, and $3/$2 exists
# ($3: where the tree is unpacked, empty when installed in place).
check_guide_named() {
  local page=$1/share/man/man1/orvane.1.gz
  zgrep -qxF ".IR \"$2\" ," "$page" || fail "orvane(1) names the guide elsewhere: $(zgrep -A1 'user guide' "$page" | tail -1)"
  [ -f "$3$2" ] || fail "no guide at $2"
}
