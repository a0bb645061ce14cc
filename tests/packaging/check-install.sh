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
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
grep -q "^Icon=$app_id\$" "$desktop"
echo "installed and valid: $app_id"
