#!/usr/bin/env bash
# Builds the .deb from a built tree, unpacks it as dpkg would and runs the
# unpacked program: what a user installs is whole and starts.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/out/quorvex-backup_*.deb)

info=$(dpkg-deb --info "$package")
for field in "Package: quorvex-backup" "Architecture: " "Depends: " "xdg-utils" "Maintainer: "; do
  grep -q "$field" <<<"$info" || { echo "dpkg-deb --info lacks \"$field\":"; echo "$info"; exit 1; }
done

dpkg -x "$package" "$work/root"
for file in usr/bin/backup \
  usr/share/quorvex-backup/backup.sys \
  usr/share/quorvex-backup/backup.qhc \
  usr/share/quorvex-backup/backup.qch \
  usr/share/quorvex-backup/backup_ru.qhc \
  usr/share/quorvex-backup/backup_ru.qch \
  usr/share/quorvex-backup/backup_en.qm \
  usr/share/quorvex-backup/backup_ru.qm \
  usr/share/quorvex-backup/quorvex-backup.service \
  usr/share/quorvex-backup/quorvex-backup.timer \
  usr/share/applications/example.quorvex.backup.desktop \
  usr/share/metainfo/example.quorvex.backup.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/example.quorvex.backup.svg \
  usr/share/man/man1/backup.1 \
  usr/share/bash-completion/completions/backup; do
  [ -f "$work/root/$file" ] || { echo "the package lacks /$file"; exit 1; }
done

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/backup" --version)
[[ $version =~ ^backup\ \(Quorvex\ Backup\)\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "unexpected --version: $version"; exit 1; }
grep -q "Version: ${version##* }" <<<"$info" || { echo "package version differs from $version"; exit 1; }

# The installed program finds what it ships in share/quorvex-backup: the
# timer's units come from there.
config="$work/config"
XDG_CONFIG_HOME="$config" WINEPREFIX="$work/prefix" "$work/root/usr/bin/backup" --install-timer >/dev/null
grep -q -- "--backup" "$config/systemd/user/quorvex-backup.service"
# ... and its translation: a Russian user reads Russian.
LANGUAGE=ru "$work/root/usr/bin/backup" --help | grep -q "^Использование:" ||
  { echo "the installed program does not speak Russian"; exit 1; }
echo "package $(basename "$package") is whole"
