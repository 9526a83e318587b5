#!/usr/bin/env bash
# The Windows checks of ./test, after the Linux steps:
#
#   tests/windows/windows_test.sh LINUX_BUILD
#
# builds the Windows programs with tools/windows/build (the first run also
# cross-builds the dependency cache), runs the unit tests under Wine, reads
# the whole demo headless with the Linux and the Windows replay tools,
# comparing every output byte for byte, tries Fennrow.exe in a real window
# under Wine (title page, two saves into one slot, the close box), and checks
# the zip for Windows readers. Each step runs with a fresh Wine
# prefix of its own. Prints what ran and how long it took; exits nonzero when
# any step fails, after running the others.
set -uo pipefail
cd "$(dirname "$0")/../.."
[ $# = 1 ] || { echo "usage: tests/windows/windows_test.sh LINUX_BUILD" >&2; exit 2; }
linux=$(realpath "$1")
windows=$PWD/build-windows
# No step may use a prefix left in the environment: each makes its own.
unset WINEPREFIX

status=0
summary=()
step() {   # NAME COMMAND...: runs one step, notes its result and time
  local name=$1 started=$SECONDS result=passed
  shift
  echo "==== windows: $name"
  "$@" || { result=FAILED; status=1; }
  summary+=("$(printf '%-22s %-7s %5d s' "$name" "$result" $((SECONDS - started)))")
}

if [ -d "${FENNROW_WINDOWS_CACHE:-$HOME/.cache/fennrow-windows}/stamps" ]; then
  echo "windows: dependency cache ${FENNROW_WINDOWS_CACHE:-$HOME/.cache/fennrow-windows}"
else
  echo "windows: no dependency cache yet: the build cross-builds it first"
fi
step build tools/windows/build
if [ $status = 0 ]; then
  step "unit tests" tests/windows/unit_tests.sh "$windows"
  step "headless comparison" tools/windows/compare-headless "$linux" "$windows"
  step "real window" tests/windows/window_test.sh "$windows" "$linux"
  step zip env FENNROW_WINDOWS_BUILD="$windows" FENNROW_LINUX_DATA="$linux/game/data" tests/windows/zip_test.sh
fi

echo "==== windows: summary"
printf '%s\n' "${summary[@]}"
exit $status
