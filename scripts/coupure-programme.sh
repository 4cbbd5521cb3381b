#!/usr/bin/env bash
# The kill test of the real program for many rounds (ctest runs a short
# pass): for each scenario (drum with the reopen prompt, locker column,
# extension hand-over) on each engine (SQLite, PostgreSQL), ROUNDS
# withdrawals cut by SIGKILL or SIGTERM at random moments, with sale writes
# refused now and then; what left the cabinet is judged from the
# simulators' event logs. Prints the seed and the figures per scenario.
#
#   bash scripts/coupure-programme.sh [ROUNDS per scenario and engine, default 35] [build folder, default build]
#
# VOVIZUDE_COUPURE_GRAINE=n replays a run.
set -euo pipefail
cd "$(dirname "$0")/.."
export VOVIZUDE_COUPURE_TOURS="${1:-35}"
# QtTest ends a test function after 5 minutes by default.
export QTEST_FUNCTION_TIMEOUT=86400000
build="${2:-build}"
cmake --build "$build" --target tst_coupureprogramme vovizude
ctest --test-dir "$build" -R '^tst_coupureprogramme$' --timeout 86400 -V 2>&1 | tee "$build/coupure-programme.log" \
    | grep -E 'graine|tours|PASS|FAIL|XFAIL|Totals' || true
grep -q 'tests passed' "$build/coupure-programme.log"
