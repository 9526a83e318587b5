#!/usr/bin/env bash
# Whole-program figures of the real player in a real window under Xvfb:
# start-up to the first presented frame, CPU while waiting at a "▲", CPU during
# the 54-frame page fade, and resident memory after the first page; then CPU
# and memory while music plays and the player waits at a "▲".
# Usage: bench/whole_program.sh [build dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
player="$build/fennrow"
[ -x "$player" ] || { echo "no player at $player: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

gcc -shared -fPIC -O2 -o "$work/shim.so" "$root/bench/first_frame_shim.c" -ldl

display=""
for n in $(seq 130 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"

# A story that waits at "▲" after its first character, then ends its page.
mkdir -p "$work/game/data"
printf '\x82\xa0\x81\xa3\x82\xa2\x81\xa1' > "$work/game/data/000_0001.txt"

clk=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU share of one core used by PID over SECONDS.
cpu_share() {
  local pid=$1 seconds=$2 t0 t1
  t0=$(cpu_ticks "$pid"); sleep "$seconds"; t1=$(cpu_ticks "$pid")
  awk -v a="$t0" -v b="$t1" -v s="$seconds" -v hz="$clk" 'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }'
}

cd "$work/game"
start_ns=$(date +%s%N)
LD_PRELOAD="$work/shim.so" "$player" 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do grep -q first-frame-ns "$work/stderr" && break; sleep 0.05; done
first_ns=$(awk '/first-frame-ns/ {print $2; exit}' "$work/stderr")
echo "start-up to first presented frame: $(( (first_ns - start_ns) / 1000000 )) ms (target under 100 ms)"

sleep 1.5   # the first glyph fades in, then the player waits at the marker
echo "CPU while waiting at the marker: $(cpu_share "$pid" 20) % of one core (target under 1 %)"
echo "resident memory after the first page: $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status") MiB (target under 50 MB)"

window=$(timeout 10 xdotool search --sync --class fennrow | head -1)
xdotool mousemove --window "$window" 400 300 click 1   # past the marker: the second glyph, then the page end waits
sleep 1
# Each click turns a page: the page fades out in 54 frames (0.9 s).
total=0
for i in 1 2 3; do
  xdotool mousemove --window "$window" 400 300 click 1
  sleep 0.05
  share=$(cpu_share "$pid" 0.8)
  total=$(awk -v a="$total" -v b="$share" 'BEGIN { print a + b }')
  sleep 0.3
done
echo "CPU during the page fade: $(awk -v t="$total" 'BEGIN { printf "%.1f", t / 3 }') % of one core (target under 30 %)"
kill -TERM "$pid"; wait "$pid" || true

# The same wait at a "▲" while a looping 3-minute MP3 plays: sound through
# SDL's disk driver (paced like a sound card) unless SDL_AUDIODRIVER names another.
mkdir -p "$work/music/data"
"$build/sound_bench" --write-music "$work/music/data/BGM_TEST.mp3"
printf '[BGM_TEST:mp3]\x82\xa0\x81\xa3\x82\xa2\x81\xa1' > "$work/music/data/000_0001.txt"
cd "$work/music"
SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-disk}" SDL_DISKAUDIOFILE=/dev/null "$player" 2>/dev/null &
pid=$!
sleep 2
echo "CPU while music plays and waiting at the marker: $(cpu_share "$pid" 20) % of one core (target under 2 %)"
echo "resident memory while the music plays: $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status") MiB (target under 50 MB)"
kill -TERM "$pid"; wait "$pid" || true
