#!/usr/bin/env bash
# The maintainer scripts of the package, run as dpkg runs them, on a
# machine with systemd: what each asks of systemctl. systemctl, adduser and
# getent are stand-ins that write down their calls; /run and the systemd
# folder of /etc are private to this test (a mount namespace).
set -euo pipefail
scripts=$1
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "needs root and a mount namespace: skipped"
    exit 77
fi
exec unshare -m bash -s "$scripts" <<'TEST'
set -euo pipefail
scripts=$1
mount -t tmpfs none /run
mkdir -p /run/systemd/system
mount -t tmpfs none /etc/systemd/system
outils=$(mktemp -d)
trap 'rm -rf "$outils"' EXIT
appels=$outils/appels
for outil in systemctl adduser getent; do
    printf '#!/bin/sh\necho "%s $*" >> %s\n' "$outil" "$appels" > "$outils/$outil"
    chmod +x "$outils/$outil"
done
echecs=0
cas() { # script, arguments..., then "--" and the systemctl calls expected
    local script=$1; shift
    local arguments=()
    while [ "$1" != -- ]; do arguments+=("$1"); shift; done
    shift
    : > "$appels"
    PATH="$outils:$PATH" sh "$scripts/$script" "${arguments[@]}"
    local vus attendus
    vus=$(grep '^systemctl' "$appels" | sed 's/^systemctl //' || true)
    attendus=$(printf '%s\n' "$@")
    if [ "$vus" != "$attendus" ]; then
        echo "FAIL $script ${arguments[*]}: expected [$attendus], got [$vus]"
        echecs=$((echecs + 1))
    else
        echo "PASS $script ${arguments[*]}"
    fi
}
cas prerm remove -- "stop vovizude@*.service vovizude-gestion@*.service"
cas prerm upgrade 1.0.1 -- ""
cas postinst configure -- "daemon-reload"
cas postinst configure 1.0.0 -- "daemon-reload" "try-restart vovizude@*.service vovizude-gestion@*.service"
cas postrm remove -- "daemon-reload"
cas postrm upgrade 1.0.1 -- "daemon-reload"

# A purge drops the site's enabled instances, not other units.
mkdir -p /etc/systemd/system/graphical.target.wants
ln -s /lib/systemd/system/vovizude@.service /etc/systemd/system/graphical.target.wants/vovizude@opt-epi.service
ln -s /lib/systemd/system/autre.service /etc/systemd/system/graphical.target.wants/autre.service
mkdir -p /etc/systemd/system/multi-user.target.wants
ln -s /lib/systemd/system/vovizude-gestion@.service /etc/systemd/system/multi-user.target.wants/vovizude-gestion@opt-epi.service
cas postrm purge -- "daemon-reload"
if [ -L /etc/systemd/system/graphical.target.wants/vovizude@opt-epi.service ] \
    || [ -L /etc/systemd/system/multi-user.target.wants/vovizude-gestion@opt-epi.service ] \
    || [ ! -L /etc/systemd/system/graphical.target.wants/autre.service ]; then
    echo "FAIL postrm purge: enabled instances"
    echecs=$((echecs + 1))
fi
# A configure puts the account in the serial and parallel groups.
: > "$appels"
PATH="$outils:$PATH" sh "$scripts/postinst" configure
grep -q '^adduser vovizude dialout' "$appels" && grep -q '^adduser vovizude lp' "$appels" \
    || { echo "FAIL postinst: groups"; echecs=$((echecs + 1)); }
[ "$echecs" = 0 ]
TEST
