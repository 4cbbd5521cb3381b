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
# A station loads its device libraries from drivers/: nothing but the real
# drivers may sit there, and no simulator anywhere else a station looks.
contenu=$(dpkg-deb --contents "$deb" | awk '{print $6}')
if echo "$contenu" | grep -E '^\./usr/lib/vovizude/(drivers/)?lib[a-z0-9]+\.so' | grep -vx './usr/lib/vovizude/drivers/libinpout.so'; then
    echo "device libraries outside simulateurs/ other than the real drivers: see above" >&2
    exit 1
fi
echo "$contenu" | grep -qx './usr/lib/vovizude/simulateurs/libgrafcet.so' || {
    echo "the simulators are missing from /usr/lib/vovizude/simulateurs" >&2
    exit 1
}
for page in vovizude vovizude-gestion; do
    echo "$contenu" | grep -qx "./usr/share/man/man1/$page.1.gz" || {
        echo "manual page of $page missing" >&2
        exit 1
    }
done
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb" 2>/dev/null || {
    echo "lintian reports errors on $deb" >&2
    exit 1
}
# Every packaged object is compiled with the checked buffer functions
# (_FORTIFY_SOURCE). Checked on the compile commands, not on lintian's
# hardening-no-fortify-functions: lintian flags a binary whose every buffer
# call the compiler proved safe (no _chk call left), as it did for
# vovizude-gestion, and says nothing of a missing flag in that case.
if grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$construction/CMakeCache.txt"; then
    echo "$construction is a Debug build: not packaged" >&2
    exit 1
fi
non_fortifies=$(python3 - "$construction/compile_commands.json" <<'PY'
import json, sys
for entree in json.load(open(sys.argv[1])):
    fichier = entree["file"]
    if any(f"/{d}/" in fichier for d in ("tests", "fuzz", "bench")):
        continue
    if "-D_FORTIFY_SOURCE=2" not in entree.get("command", " ".join(entree.get("arguments", []))):
        print(fichier)
PY
)
if [ -n "$non_fortifies" ]; then
    echo "compiled without _FORTIFY_SOURCE:" >&2
    echo "$non_fortifies" >&2
    exit 1
fi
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
/usr/bin/vovizude-gestion --help >/dev/null
test -x /var/lib/dpkg/info/vovizude.prerm
# The installed demo takes its simulators from simulateurs/.
demo=$(mktemp -d)
trap 'rm -rf "$demo"; dpkg --purge vovizude >/dev/null' EXIT
QT_QPA_PLATFORM=offscreen /usr/bin/vovizude --demo "$demo/station" --capture "$demo/station.png" >/dev/null 2>&1
cmp -s /usr/lib/vovizude/simulateurs/libgrafcet.so "$demo/station/libgrafcet.so"
rm -rf "$demo"
dpkg --purge vovizude >/dev/null
trap - EXIT
test ! -e /usr/bin/vovizude
echo "package installed, /usr/bin/vovizude and vovizude-gestion --help, vovizude --demo ran, package removed"
