#!/usr/bin/env bash
# Builds the unit tests of the Windows build and runs them under Wine, in a
# fresh Wine prefix of their own (removed at the end):
#
#   tests/windows/unit_tests.sh [WINDOWS_BUILD]    (default: build-windows, made by tools/windows/build)
#
# Prints each test program's result and the counts of cases run and failed;
# exits nonzero when a test fails. The whole output stays in WINDOWS_BUILD/unit_tests.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
windows=$(realpath "${1:-build-windows}")
jobs=$(nproc)
nice -n 19 cmake --build "$windows" -j"$jobs" --target windows_unit_tests >/dev/null

prefix=$(mktemp -d /tmp/fennrow-wine-units.XXXXXX)
cleanup() { WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
started=$SECONDS
# One wineserver for the whole run (ended by cleanup): each test program then starts quickly.
wineserver -p
wineboot --init >/dev/null 2>&1
echo "unit tests: fresh Wine prefix in $((SECONDS - started)) s"

started=$SECONDS
status=0
log=$windows/unit_tests.log
(cd "$windows" && ctest -V -j"$jobs" -L unit) >"$log" 2>&1 || status=1
grep -E "^ *[0-9]+/[0-9]+ Test|tests passed|The following tests FAILED|^\s+[0-9]+ - " "$log" || true
# The cases each GoogleTest program ran, from its output in the test log.
# (grep finds nothing when no case failed: that is no error here.)
ran=$({ grep -oE "\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran" "$log" || true; } | awk '{s += $2} END {print s + 0}')
failed=$({ grep -oE "\[  FAILED  \] [A-Za-z_0-9/]+\.[A-Za-z_0-9/]+" "$log" || true; } | sort -u | tee "$prefix/failed.txt" | wc -l)
if [ $status != 0 ]; then
  grep -E "Failure|FAILED|Expected|Which is|Value of|Actual" "$log" | head -n 300
fi
echo "unit tests under Wine: $ran cases run, $failed failed, in $((SECONDS - started)) s"
exit $status
