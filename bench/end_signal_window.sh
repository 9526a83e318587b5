#!/usr/bin/env bash
# How long the real player takes from an end signal to its exit, in a real
# window with a sound device open: the demo is started RUNS times, each sent
# SIGTERM at a different moment of its first seconds (the title's fades, the
# music fading in), and the wall time from the signal to the exit is taken.
# Prints the median, the 90th percentile and the worst, the exit codes and
# the frames presented after a signal. Needs an X display (DISPLAY); the
# sound goes to SDL's disk driver (a device with real periods) into /dev/null
# unless SDL_AUDIODRIVER is set.
# Usage: bench/end_signal_window.sh [build dir] [RUNS]   (default: build, 40)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-40}
player="$build/fennrow"
[ -x "$player" ] || { echo "no player at $player: build first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no X display (DISPLAY is unset)" >&2; exit 1; }
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build/game/data" "$work/data"

delays=() bad_codes=0 late_frames=0
for ((i = 0; i < runs; i++)); do
  (cd "$work" && exec "$player" --trace "$work/trace.txt" 2>/dev/null) &
  pid=$!
  # Signals spread over 1.0 to 4.9 s after the start.
  sleep "$((1 + i % 4)).$(((i * 37) % 10))"
  start=$EPOCHREALTIME
  kill -TERM "$pid"
  code=0
  wait "$pid" || code=$?
  end=$EPOCHREALTIME
  [ "$code" -eq 0 ] || bad_codes=$((bad_codes + 1))
  delays+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
  frames=$(awk '$2 == "terminate" { t = 1 } t && $2 == "frame" { f++ } END { print f + 0 }' "$work/trace.txt")
  [ "$frames" -le 1 ] || late_frames=$((late_frames + 1))
done
printf '%s\n' "${delays[@]}" | sort -n >"$work/sorted.txt"
awk -v runs="$runs" '{ d[NR] = $1 } END {
  printf "signal to exit over %d runs: median %.1f ms, 90th percentile %.1f ms, worst %.1f ms\n",
         runs, d[int((NR + 1) / 2)], d[int(NR * 0.9 + 0.5)], d[NR] }' "$work/sorted.txt"
echo "exit code other than 0: $bad_codes; runs with more than one frame after the signal: $late_frames"
