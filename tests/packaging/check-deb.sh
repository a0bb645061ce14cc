#!/usr/bin/env bash
# Checks the Debian package made from the deb preset: lintian finds no error
# and no warning, its dependencies resolve on this machine, and the packaged
# program, unpacked into a scratch folder, runs: --version, and one
# end-to-end scenario against private buses and a fake logind.
# Usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$(ls "$build"/zhasnik_*.deb)")
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
lintian --fail-on error,warning --info "$deb"
apt-get install --simulate "$deb" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for f in usr/bin/zhasnik usr/share/man/man1/zhasnik.1.gz usr/share/doc/zhasnik/copyright \
         usr/share/doc/zhasnik/changelog.gz; do
  [[ -e $scratch/$f ]] || { echo "missing from the package: /$f"; exit 1; }
done
version=$(timeout 20 "$scratch/usr/bin/zhasnik" --version)
[[ $version == "Zhasník systému 1.0" ]] || { echo "--version printed: $version"; exit 1; }
timeout 150 /usr/bin/python3 "$here/../e2e/e2e.py" --binary "$scratch/usr/bin/zhasnik" cli_in
echo "the Debian package is sound"
