#!/usr/bin/env bash
# The desktop entry and the AppStream description as the desktop's own
# validators read them.
set -euo pipefail
source=$1
desktop-file-validate "$source/data/install/example.quorvex.backup.desktop"
appstreamcli validate --no-net "$source/data/install/example.quorvex.backup.metainfo.xml"
# Each screenshot the description names is one the repository holds.
grep -o 'screenshots/[a-z-]*\.png' "$source/data/install/example.quorvex.backup.metainfo.xml" | while read -r shot; do
  [ -f "$source/docs/$shot" ] || { echo "docs/$shot is missing"; exit 1; }
done
# The manual page reads without a warning from groff.
warnings=$(man --warnings -l "$source/data/install/backup.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
