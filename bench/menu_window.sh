#!/usr/bin/env bash
# The system menu and the confirmation dialog in a real window under Xvfb:
# the wall time from the cursor reaching the left edge to the menu's first
# presented frame, the length of its fade-in and closing fade in frames and
# milliseconds, and the same for the dialog of the quit item.
# Usage: bench/menu_window.sh [build dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
player="$build/fennrow"
[ -x "$player" ] || { echo "no player at $player: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Every presented frame's wall time, in ns, on stderr.
cat > "$work/shim.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
static void report(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    fprintf(stderr, "frame-ns %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
}
void SDL_RenderPresent(void* r)
{
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(r);
    report();
}
int SDL_UpdateWindowSurface(void* w)
{
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int r = real(w);
    report();
    return r;
}
C
gcc -shared -fPIC -O2 -o "$work/shim.so" "$work/shim.c" -ldl

display=""
for n in $(seq 130 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"

# A story that waits at "▲" after its first character: no frames while it waits.
mkdir -p "$work/game/data"
[ -d "$build/game/data" ] && cp -r "$build/game/data/." "$work/game/data/"
printf '\x82\xa0\x81\xa3\x82\xa2\x81\xa1' > "$work/game/data/000_0001.txt"
cd "$work/game"
LD_PRELOAD="$work/shim.so" "$player" 2>"$work/frames" &
pid=$!
window=$(timeout 10 xdotool search --sync --class fennrow | head -1)
sleep 1.5

now_ns() { date +%s%N; }
# Frames presented after a moment: count, first one's delay, span first to last (ms).
frames_after() {
  awk -v t="$1" '/frame-ns/ && $2 > t { n++; if (!f) f = $2; l = $2 }
    END { if (n) printf "%d frames, first after %.1f ms, %.0f ms from first to last", n, (f - t) / 1e6, (l - f) / 1e6; else print "no frames" }' "$work/frames"
}

t=$(now_ns); xdotool mousemove --window "$window" 5 300; sleep 1.5
echo "menu opened (cursor at the left edge): $(frames_after "$t") (fade-in 33 frames, ~533 ms at 60 Hz)"
t=$(now_ns); xdotool mousemove --window "$window" 40 470 click 1; sleep 1.2
echo "quit dialog opened: $(frames_after "$t") (13 frames before an answer)"
t=$(now_ns); xdotool mousemove --window "$window" 490 330 click 1; sleep 1
echo "dialog answered no: $(frames_after "$t") (fade-out 9 frames)"
t=$(now_ns); xdotool mousemove --window "$window" 600 300 click 1; sleep 1.2
echo "menu closed: $(frames_after "$t") (closing fade 27 frames, ~433 ms)"
t=$(now_ns); xdotool mousemove --window "$window" 5 300; sleep 1.5
echo "menu opened again: $(frames_after "$t")"
t=$(now_ns); xdotool mousemove --window "$window" 600 300 click 1; sleep 1.2
t=$(now_ns); xdotool mousemove --window "$window" 600 310; sleep 0.3
echo "for scale, xdotool moving the cursor with no menu to open: $(frames_after "$t")"
kill -TERM "$pid"; wait "$pid" || true
