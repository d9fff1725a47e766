#!/usr/bin/env bash
# Installs a build tree into a prefix with spaces and checks what an installed Orvane offers:
# launcher and metainfo pass their validators, man pages format cleanly, the programs run from
# the prefix alone, and the shell completion offers commands, options and files.
# check-install.sh BUILD_DIR; exit 77 (skipped) when the build lacks what is installed.
set -euo pipefail
build=$1
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
require_built "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix with spaces"
cmake --install "$build" --prefix "$prefix" >/dev/null

share="$prefix/share"
id=$(app_id "$prefix")
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -qx 'Icon=orvane' "$share/applications/$id.desktop" || fail "the launcher names another icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/orvane.png"
  [ -f "$png" ] || fail "no $size px icon"
  # The PNG header holds width and height as big-endian words at bytes 16 and 20.
  [ "$(od -An -tu1 -j18 -N2 "$png" | awk '{print $1*256+$2}')" = "$size" ] || fail "the $size px icon has another size"
done
[ -f "$share/icons/hicolor/scalable/apps/orvane.svg" ] || fail "no scalable icon"

for page in orvane orvane-cli; do
  gz="$share/man/man1/$page.1.gz"
  [ -f "$gz" ] || fail "no man page $page(1)"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$gz" 2>&1 >/dev/null) || fail "man $page"
  [ -z "$warnings" ] || fail "man $page(1) warns: $warnings"
done
check_guide_named "$prefix" "$prefix/share/doc/orvane/guide.md" ""
# Every command of the program has its section in the man page.
cli="$prefix/bin/orvane-cli"
commands=$("$cli" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "orvane-cli --help lists no commands"
page=$(zcat "$share/man/man1/orvane-cli.1.gz")
for c in $commands; do
  grep -qx "\.SS $c" <<<"$page" || fail "the man page lacks the command $c"
done

# The programs run from the prefix, away from the build tree.
(cd "$work" && "$cli" --version) | head -n1 | grep -qx "orvane-cli [0-9.]*" || fail "installed orvane-cli --version"
(cd "$work" && "$prefix/bin/orvane" --version) | head -n1 | grep -qx "orvane [0-9.]*" || fail "installed orvane --version"
(cd "$work" && "$cli" --version) | grep -q "GPL-3.0-or-later" || fail "installed orvane-cli --version names no licence"

# Completion: commands, a command's options, a form of users, file names.
complete_words() { # the replies for the words given, the last being the one completed
  ( cd "$work"
    # shellcheck disable=SC1091
    source "$share/bash-completion/completions/orvane-cli"
    COMP_WORDS=("$cli" "$@"); COMP_CWORD=$#
    _orvane_cli
    printf '%s\n' "${COMPREPLY[@]}" )
}
touch "$work/report one.txt"
# WORDS|REPLY: the replies include REPLY, or with !REPLY leave it out; _ is an empty last word.
while IFS='|' read -r words expected; do
  read -ra w <<<"$words"
  [ "${w[-1]}" != _ ] || w[-1]=
  got=" $(complete_words "${w[@]}" | sort | tr '\n' ' ')"
  if [[ $expected == !* ]]; then
    [[ $got != *" ${expected#!} "* ]] || fail "completing '$words' offers '${expected#!}'"
  else
    [[ $got == *" $expected "* ]] || fail "completing '$words' gives '$got', not '$expected'"
  fi
done <<'CASES'
che|checkin
che|checkout
--database x che|checkout
events --pro|--project
users e|edit
checkin rep|report one.txt
--j|--json
--database rep|!report one.txt
backup --level _|6
backup --to rep|!report one.txt
report --pdf rep|report one.txt
report e|events
replace a --with b rep|report one.txt
form-binary rep|report one.txt
send --text rep|!report one.txt
move a --to rep|!report one.txt
CASES
echo "install ok"
