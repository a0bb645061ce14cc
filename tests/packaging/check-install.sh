#!/usr/bin/env bash
# Installs the build into a scratch root and validates the desktop files.
set -euo pipefail
build=$1 app_id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
test -x "$root/usr/bin/zhasnik"
desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
icon="$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
test -f "$desktop" && test -f "$metainfo" && test -f "$icon"
# The tray icon's seven pictures at every panel size, which hosts load by name.
for size in 16x16 16x16@2 22x22 22x22@2 24x24 24x24@2 32x32 32x32@2; do
    for phase in 0 1 2 3 4 5 6; do
        test -f "$root/usr/share/icons/hicolor/$size/apps/$app_id-tray-$phase.png"
    done
done
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
grep -q "^Icon=$app_id\$" "$desktop"
echo "installed and valid: $app_id"
