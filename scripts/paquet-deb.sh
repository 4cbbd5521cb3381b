#!/usr/bin/env bash
# Builds the Debian package from a build folder (CPack; default build/). As
# root it then installs it with dpkg, runs the installed program's --help and
# removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
construction=${1:-build}
rm -rf "$construction/paquet"
(cd "$construction" && cpack -G DEB -B paquet >/dev/null)
deb=$(ls "$construction"/paquet/vovizude_*.deb)
echo "Debian package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Recommends):'
dpkg-deb --contents "$deb" | awk '{print $6, $7, $8}'
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb" 2>/dev/null || {
    echo "lintian reports errors on $deb" >&2
    exit 1
}
if [ "$(id -u)" != 0 ]; then
    echo "not root: the package is built, not installed"
    exit 0
fi
if dpkg-query -W -f='${Status}' vovizude 2>/dev/null | grep -q 'ok installed'; then
    echo "vovizude is already installed on this machine: not replacing it" >&2
    exit 1
fi
dpkg -i "$deb" >/dev/null
trap 'dpkg --purge vovizude >/dev/null' EXIT
QT_QPA_PLATFORM=offscreen /usr/bin/vovizude --help >/dev/null
dpkg --purge vovizude >/dev/null
trap - EXIT
test ! -e /usr/bin/vovizude
echo "package installed, /usr/bin/vovizude --help ran, package removed"
