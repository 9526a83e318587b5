#!/usr/bin/env bash
# Whole-program figures of the real player in a real window under Xvfb, from
# the wall clock (a preloaded shim stamps every frame as it reaches the
# window) and from the player's own trace (fennrow --trace, real ms since the
# player started):
#   start-up to the first presented frame: one traced run, then the median
#   of 10 runs of a story whose first cell is a character;
#   CPU and wake-ups a second while waiting at a "▲", and resident memory;
#   a click at a "▲", and the click that ends a page, to the next frame;
#   CPU during a page fade;
#   a page of 304 upright characters: time per glyph and per page as a ratio
#   to 7 frames of 1/60 s each, and the rests taken inside it;
#   the same page with left Shift held;
#   CPU, wake-ups and memory while music plays and the player waits at a "▲";
#   CPU during a page fade in full screen on a 1920 x 1080 screen (the frame
#   scaled 1.8 times), under a window manager.
# Takes about two minutes. Usage: bench/whole_program.sh [build dir]   (default: build)
# On a machine busy with other work, NICE=-10 (as root) runs the player and
# its X server at that priority, which stands in for a quiet machine.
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
run=()
[ -n "${NICE:-}" ] && run=(nice -n "$NICE") && echo "player and X server at nice $NICE"
"${run[@]}" Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"

# The story: "あ▲い" and an empty rest of page; two pages of 304 upright
# characters (16 columns of 19); "あ■".
#   frames 1-7 あ, 8 the "▲", 9-15 い, 16 the page end, 17-70 the fade,
#   71-2198 the first full page (7 frames a glyph), 2199 its page end,
#   2200-2253 the fade, then the second full page with Shift held: no glyph
#   frames, 2254 its page end.
mkdir -p "$work/game/data"
kana=('\x82\xa0' '\x82\xa2' '\x82\xa4' '\x82\xa6' '\x82\xa8' '\x82\xa9' '\x82\xab' '\x82\xad' '\x82\xaf' '\x82\xb1')
full_page() { for i in $(seq 0 303); do printf "${kana[i % 10]}"; done; }
{
  printf '\x82\xa0\x81\xa3\x82\xa2'
  for _ in $(seq 16); do printf '\r\n'; done
  full_page
  full_page
  printf '\x82\xa0\x81\xa1'
} > "$work/game/data/000_0001.txt"

clk=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU share of one core used by PID over SECONDS.
cpu_share() {
  local pid=$1 seconds=$2 t0 t1
  t0=$(cpu_ticks "$pid"); sleep "$seconds"; t1=$(cpu_ticks "$pid")
  awk -v a="$t0" -v b="$t1" -v s="$seconds" -v hz="$clk" 'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }'
}
# Wake-ups a second of PID over SECONDS (voluntary context switches: each sleep that
# ended), for its main thread and for all its threads.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }
main_switches() { awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }' /proc/"$1"/task/"$1"/status; }
wakeups() {
  local pid=$1 seconds=$2 m0 a0 m1 a1
  m0=$(main_switches "$pid"); a0=$(switches "$pid"); sleep "$seconds"; m1=$(main_switches "$pid"); a1=$(switches "$pid")
  awk -v m="$((m1 - m0))" -v a="$((a1 - a0))" -v s="$seconds" 'BEGIN { printf "%.1f %.1f\n", m / s, a / s }'
}
trace="$work/trace.txt"
# Trace time (ms) of presented frame N, waiting up to SECONDS for it.
frame_ms() {
  local n=$1 seconds=${2:-5} t
  for _ in $(seq $((seconds * 20))); do
    t=$(awk -v n="$n" '$2 == "frame" && $3 == n { print $1; exit }' "$trace" 2>/dev/null || true)
    [ -n "$t" ] && { echo "$t"; return; }
    sleep 0.05
  done
  echo "frame $n never came" >&2; exit 1
}
# Wall time (ns) of the first frame presented after wall time T (ns).
present_after() { awk -v t="$1" '$1 == "present-ns" && $2 > t { print $2; exit }' "$work/stderr"; }
# From the trace: the last button release, and the first frame after it (ms).
release_to_frame() {
  awk '$2 == "input" && $3 == "release" { r = $1; f = "" } $2 == "frame" && r != "" && f == "" { f = $1 }
       END { printf "%.1f", f - r }' "$trace"
}
# Wall time (ns) of the last button release the player saw: trace times are
# put on the wall clock by frame 1, stamped by both.
release_wall_ns() {
  awk -v wall="$first_ns" '$2 == "frame" && $3 == 1 { f = $1 } $2 == "input" && $3 == "release" { r = $1 }
       END { printf "%.0f", wall + (r - f) * 1e6 }' "$trace"
}
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e6 }'; }

cd "$work/game"
start_ns=$(date +%s%N)
LD_PRELOAD="$work/shim.so" "${run[@]}" "$player" --trace "$trace" 2>"$work/stderr" &
pid=$!
frame_ms 1 >/dev/null
first_ns=$(present_after 0)
echo "start-up to the first presented frame: $(ms "$start_ns" "$first_ns") ms wall from exec (target under 60 ms on a quiet machine)"
awk '$2 == "platform_init" { i = $1 } $2 == "file_open" { l = $1 } $2 == "frame" && $3 == 1 { f = $1 }
     END { printf "  in the trace: window open at %.1f ms, script opened at %.1f ms, frame 1 at %.1f ms\n", i, l, f }' "$trace"
awk '$1 == "first-frame-cpu-us" { printf "  CPU time used by then: %.1f ms (user and system)\n", $2 / 1000 }' "$work/stderr"

frame_ms 8 >/dev/null
sleep 1
threads=$(ls /proc/"$pid"/task | wc -l)
echo "  threads at the wait: $threads (audio: ${SDL_AUDIODRIVER:-the default driver})"
read -r main_wakes all_wakes < <(wakeups "$pid" 10)
echo "CPU while waiting at the \"▲\": $(cpu_share "$pid" 20) % of one core (target under 1 %)"
echo "wake-ups while waiting at the \"▲\" with no sound: $main_wakes a second in the game's thread, $all_wakes in the whole process (target 0)"
echo "resident memory: $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status") MiB (target under 50 MB)"

window=$(timeout 10 xdotool search --sync --class fennrow | head -1)
xdotool mousemove --window "$window" 400 300
sleep 0.3
t0=$(date +%s%N); xdotool click 1
frame_ms 9 >/dev/null
echo "click at a \"▲\" to the next frame: $(ms "$t0" "$(present_after "$t0")") ms wall from starting xdotool:" \
     "$(ms "$t0" "$(release_wall_ns)") ms until the player saw the release, $(release_to_frame) ms from there to the frame"

frame_ms 16 >/dev/null
sleep 0.5
t0=$(date +%s%N); xdotool click 1
fade_cpu=$(cpu_share "$pid" 0.8)
frame_ms 17 >/dev/null
echo "click that ends a page to the first frame of the fade: $(ms "$t0" "$(present_after "$t0")") ms wall from starting xdotool:" \
     "$(ms "$t0" "$(release_wall_ns)") ms until the player saw the release, $(release_to_frame) ms from there to the frame" \
     "(target: one frame, 16.7 ms, plus the click's transport)"
echo "CPU during the page fade: $fade_cpu % of one core (target under 30 %)"

frame_ms 71 >/dev/null
sleep 5
echo "CPU while a page fades its glyphs in: $(cpu_share "$pid" 10) % of one core"
first=$(frame_ms 71)
last=$(frame_ms 2199 60)
awk -v a="$first" -v b="$last" 'BEGIN {
  ideal = 304 * 7 * 1000 / 60
  printf "page of 304 upright characters: %.0f ms (%.3f of 304 x 7 frames of 1/60 s = %.0f ms; target within 2 %%)\n", b - a, (b - a) / ideal, ideal
  printf "  per upright glyph: %.2f ms (7 frames: 116.67 ms)\n", (b - a) / 304 }'
awk -v a="$first" -v b="$last" '$2 == "rest" && $1 > a && $1 < b { n++ } END { printf "  rests between its first and last frame: %d (expected 0)\n", n }' "$trace"

sleep 0.5
xdotool keydown Shift_L
sleep 0.2
xdotool click 1
fade_end=$(frame_ms 2253)
page_end=$(frame_ms 2254)
xdotool keyup Shift_L
awk -v a="$fade_end" -v b="$page_end" '$2 == "text" && $1 > a && $1 < b { t = $1 } END {
  printf "the same page with left Shift held: %.1f ms from the last fade frame to the page shown (target well under 1 s);" \
         " its 304 glyphs drawn in %.1f ms\n", b - a, t - a }' "$trace"
awk '$2 == "frame" { n++ } END { printf "frames presented in all: %d (expected 2254)\n", n }' "$trace"

kill -TERM "$pid"
status=0; wait "$pid" || status=$?
echo "SIGTERM at a page end: exit code $status (expected 0)"

# The same wait at a "▲" while a looping 3-minute MP3 plays: sound through
# SDL's disk driver (paced like a sound card) unless SDL_AUDIODRIVER names another.
mkdir -p "$work/music/data"
"$build/sound_bench" --write-music "$work/music/data/BGM_TEST.mp3"
printf '[BGM_TEST:mp3]\x82\xa0\x81\xa3\x82\xa2\x81\xa1' > "$work/music/data/000_0001.txt"
cd "$work/music"
SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-disk}" SDL_DISKAUDIOFILE=/dev/null "$player" 2>/dev/null &
pid=$!
sleep 2
read -r main_wakes all_wakes < <(wakeups "$pid" 10)
echo "CPU while music plays and waiting at the marker: $(cpu_share "$pid" 20) % of one core (target under 2 %)"
echo "wake-ups while music plays at the \"▲\": $main_wakes a second in the game's thread, $all_wakes in the whole process (the mixer's)"
echo "resident memory while the music plays: $(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status") MiB (target under 50 MB)"
kill -TERM "$pid"; wait "$pid" || true

# Start-up, 10 times: a story whose first cell is a character, with the four
# fixed pictures start-up loads; the time from exec to the first frame on
# the window (the shim's stamp), median, least and most.
mkdir -p "$work/start/data"
for f in fademask.png fill_black.png frame_nomal.png system_left.png; do
  [ -f "$build/game/data/$f" ] && cp "$build/game/data/$f" "$work/start/data/"
done
printf '\x82\xa0\x81\xa3\x82\xa2\x81\xa1' > "$work/start/data/000_0001.txt"
cd "$work/start"
starts=()
for _ in $(seq 10); do
  : > "$work/start.err"
  t0=$(date +%s%N)
  LD_PRELOAD="$work/shim.so" "${run[@]}" "$player" 2>"$work/start.err" &
  pid=$!
  for _ in $(seq 300); do grep -q '^present-ns' "$work/start.err" && break; sleep 0.01; done
  t1=$(awk '$1 == "present-ns" { print $2; exit }' "$work/start.err")
  kill -TERM "$pid"; wait "$pid" || true
  [ -n "$t1" ] && starts+=("$(ms "$t0" "$t1")")
done
printf '%s\n' "${starts[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "first frame after exec, %d runs: median %.1f ms, least %.1f, most %.1f (target under 60 ms on a quiet machine)\n", NR, m, v[1], v[NR] }'

# Full screen on a 1920 x 1080 screen under a window manager: the frame is
# scaled 1.8 times (bilinear) into 1440 x 1080 with bars; CPU during a page fade.
if command -v openbox >/dev/null; then
  wide=""
  for n in $(seq 161 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then wide=":$n"; break; fi
  done
  "${run[@]}" Xvfb "$wide" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${wide#:}" ] && break; sleep 0.1; done
  DISPLAY="$wide" openbox --sm-disable >/dev/null 2>&1 &
  sleep 1
  mkdir -p "$work/wide/data"
  { printf '\x82\xa0\x81\xa3\x82\xa2'; for _ in $(seq 16); do printf '\r\n'; done; printf '\x82\xa0\x81\xa1'; } > "$work/wide/data/000_0001.txt"
  cd "$work/wide"
  trace="$work/wide-trace.txt"
  DISPLAY="$wide" "${run[@]}" "$player" --trace "$trace" 2>/dev/null &
  pid=$!
  frame_ms 8 >/dev/null
  window=$(DISPLAY="$wide" timeout 10 xdotool search --sync --class fennrow | head -1)
  DISPLAY="$wide" xdotool windowactivate --sync "$window" key F11
  sleep 1
  size=$(awk '$2 == "window" { s = $3 " x " $4 } END { print s }' "$trace")
  DISPLAY="$wide" xdotool mousemove --window "$window" 960 540 click 1
  frame_ms 16 >/dev/null
  sleep 0.5
  DISPLAY="$wide" xdotool click 1
  frame_ms 17 >/dev/null
  fade_cpu=$(cpu_share "$pid" 0.8)
  echo "CPU during a page fade in full screen ($size): $fade_cpu % of one core (target under 15 %)"
  kill -TERM "$pid"; wait "$pid" || true
else
  echo "full screen: skipped (no openbox; tools/install-deps installs it)"
fi
