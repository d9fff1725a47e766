#!/usr/bin/env bash
# Checks that the command lines the user guide and the README show still exist: every
# `orvane-cli COMMAND --option` names a command of the program and an option of that command.
# check-docs.sh ORVANE_CLI DOC...
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cli=$1
shift
commands=" $("$cli" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' | tr '\n' ' ') "
global=" --database --user --json --yes --help --version "
checked=0
while IFS= read -r line; do
  read -ra words <<<"${line#orvane-cli}"
  cmd= skip=
  for w in "${words[@]}"; do
    w=${w#[}
    w=${w%%[],.;:)]*}
    [ -z "$skip" ] || { skip=; continue; }
    case $w in
      --database | --user) [ -n "$cmd" ] || skip=1 ;;
      --*)
        if [[ $global == *" $w "* ]]; then
          continue
        elif [ -z "$cmd" ]; then
          fail "'$line': $w before the command"
        fi
        grep -qE -- "(^|[^a-z-])$w([^a-z-]|$)" <<<"$help" || fail "'$line': $cmd has no option $w"
        ;;
      [a-z]*)
        if [ -z "$cmd" ]; then
          [[ $commands == *" $w "* ]] || fail "'$line': no command $w"
          cmd=$w
          help=$("$cli" "$cmd" --help)
          checked=$((checked + 1))
        fi
        ;;
    esac
  done
done < <(grep -ohE 'orvane-cli( [^`#|>]*)?' "$@" | sed 's/ *$//')
echo "$checked command lines checked"
[ "$checked" -gt 0 ] || fail "no command line found"
