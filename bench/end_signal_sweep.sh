#!/usr/bin/env bash
# How fast an end signal ends the game wherever it comes, on the headless
# twin: the demo is read to its end once, a click as soon as the game waits
# for the reader; then it is played again many times with the same clicks at
# the same virtual times and a "terminate" every STEP ms of the reading. For
# each, the virtual time from the signal to the platform's end and the frames
# presented after it (at most one: the frame under way); prints the worst
# and where it came, and the exit codes.
# Usage: bench/end_signal_sweep.sh [build dir] [STEP ms]   (default: build, 997)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
step=${2:-997}
replay="$build/fennrow-replay"
[ -x "$replay" ] || { echo "no replay tool at $replay: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq 300); do echo "idle click 400 300"; done >"$work/read.txt"
"$replay" --dir "$build/game" --input "$work/read.txt" --trace "$work/read_trace.txt" >/dev/null 2>&1 || true
# The clicks as they fell, and the end of the story: the last frame before the
# reader's input ran out.
awk '$2 == "input" && $3 == "click" { printf "at %d click 400 300\n", $1 }' "$work/read_trace.txt" >"$work/clicks.txt"
story_end=$(awk '$2 == "frame" { last = $1 } $2 == "terminate" { exit } END { printf "%d", last }' "$work/read_trace.txt")
echo "demo read to its end at ${story_end} ms virtual with $(wc -l <"$work/clicks.txt") clicks; a signal every ${step} ms"

worst_ms=0 worst_at=0 worst_frames=0 runs=0 bad_codes=0
for ((at = step; at < story_end; at += step)); do
  awk -v at="$at" '$2 < at' "$work/clicks.txt" >"$work/input.txt"
  echo "at $at terminate" >>"$work/input.txt"
  code=0
  "$replay" --dir "$build/game" --input "$work/input.txt" --trace "$work/trace.txt" >/dev/null 2>&1 || code=$?
  [ "$code" -eq 0 ] || bad_codes=$((bad_codes + 1))
  # From the signal's moment (not the poll that saw it) to the platform's end.
  read -r delay frames < <(awk -v at="$at" '$2 == "terminate" { t = 1 } t && $2 == "frame" { f++ }
                                $2 == "platform_end" { printf "%.3f %d\n", $1 - at, f + 0 }' "$work/trace.txt")
  runs=$((runs + 1))
  if awk -v d="$delay" -v w="$worst_ms" 'BEGIN { exit !(d > w) }'; then
    worst_ms=$delay worst_at=$at worst_frames=$frames
  fi
done
echo "runs: $runs, exit code other than 0: $bad_codes"
echo "worst delay from the signal to the end: ${worst_ms} ms virtual (${worst_frames} frames after it), signal at ${worst_at} ms"
