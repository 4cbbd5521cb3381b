#!/usr/bin/env bash
# Builds the station and runs it on a demo station folder: SQLite database,
# simulated cabinet, demo data. Without a desktop the window is served over
# VNC (port 5900) so it can still be watched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOVIZUDE_TESTS=OFF -DVOVIZUDE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

dossier=${1:-$HOME/vovizude-demo}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    export QT_QPA_PLATFORM="vnc:size=1366x768:port=5900"
    echo "No desktop: the station is served over VNC on port 5900."
fi
exec build/bin/vovizude --demo "$dossier"
