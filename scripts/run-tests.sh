#!/usr/bin/env bash
# Builds the station (warnings as errors) and runs every test, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
# The test builds have folders of their own (build-tests, build-asan): the
# demo's build/ is configured without tests and never shadows them.
# In this script a skipped test fails the run: every peer a test needs is
# installed by install-deps.sh, so a skip means something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The tree's C++ files as .clang-format writes them.
bash scripts/verifier-format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Runs ctest on a build folder; no test found, a failure or a skip fails.
lancer_tests() {
    local dossier=$1 journal
    journal=$(mktemp)
    local statut=0
    ctest --test-dir "$dossier" --output-on-failure --no-tests=error -j "$jobs" 2>&1 | tee "$journal" || statut=$?
    if [ "$statut" -ne 0 ]; then
        rm -f "$journal"
        return "$statut"
    fi
    if grep -q "Skipped" "$journal"; then
        echo "Skipped tests in $dossier: every test must run here" >&2
        grep "Skipped" "$journal" >&2
        rm -f "$journal"
        return 1
    fi
    rm -f "$journal"
}

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOVIZUDE_WERROR=ON \
    -DVOVIZUDE_TESTS=ON >/dev/null
cmake --build build-tests -j "$jobs"
lancer_tests build-tests
bash scripts/paquet-deb.sh build-tests

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOVIZUDE_SANITIZERS=ON -DVOVIZUDE_WERROR=ON \
    -DVOVIZUDE_TESTS=ON -DVOVIZUDE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# Leaks are errors; scripts/lsan.supp names the third-party libraries whose
# own leaks are not ours to fix, and nothing of our code.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1
lancer_tests build-asan
