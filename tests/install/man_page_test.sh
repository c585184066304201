#!/usr/bin/env bash
# The manual page names in its synopsis every command and option that
# `backup --help` lists, and no other, describes each of them in its own item,
# and formats without a warning: the two are written by hand and must not
# drift apart.
set -euo pipefail
program=$1
page=$2

options() { grep -oE -- '--[a-z][a-z-]*|(^|[ ,|])-h\b' | tr -d ' ,|' | sort -u; }

from_help=$("$program" --help | options)
plain=$(sed 's/\\-/-/g' "$page")
synopsis=$(awk '/^\.SH SYNOPSIS/{on=1; next} /^\.SH/{on=0} on' <<<"$plain" | options)
if [ "$from_help" != "$synopsis" ]; then
  echo "backup --help and the manual page's synopsis differ (< --help, > manual page):"
  diff <(echo "$from_help") <(echo "$synopsis") || true
  exit 1
fi

# An item is a .TP whose next line names the option.
items=$(awk '/^\.SH COMMANDS/{on=1; next} /^\.SH/{on=0} on && after_tp {print} {after_tp = /^\.TP/}' <<<"$plain" |
  options)
missing=$(comm -23 <(echo "$from_help") <(echo "$items"))
[ -z "$missing" ] || { echo "the manual page describes no item for: $missing"; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff warns about the manual page:"; echo "$warnings"; exit 1; }
