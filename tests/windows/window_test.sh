#!/usr/bin/env bash
# The Windows player, Fennrow.exe, in a real window under Wine: the title
# page (the demo's first page, waiting for the reader) shows the very pixels
# of the headless twin's frame; a save through the menu writes slot 1's three
# files into the reader's folder (%APPDATA%\Fennrow\); a second save into the
# same slot replaces them whole (new contents, no .new file left); the close
# box ends the game with code 0.
#
#   tests/windows/window_test.sh WINDOWS_BUILD LINUX_BUILD
#
# Runs its own Xvfb with openbox (the first free display of
# FENNROW_WINE_DISPLAYS, default 140-149), a fresh Wine prefix, no sound
# device. Prints each check and exits 1 when one fails.
set -euo pipefail
windows=$(realpath "$1")
linux=$(realpath "$2")
work=$(mktemp -d /tmp/fennrow-wine-window.XXXXXX)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" SDL_AUDIODRIVER=dummy
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "${pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

range=${FENNROW_WINE_DISPLAYS:-140-149}
display=
for n in $(seq "${range%-*}" "${range#*-}"); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free X display in $range"; exit 1; }
export DISPLAY=$display
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
# openbox manages windows once a throwaway one gets its frame.
xev -name fennrow-wm-probe -geometry 16x16 >/dev/null 2>&1 &
probe=$!
for _ in $(seq 200); do
  case "$(xprop -name fennrow-wm-probe _NET_FRAME_EXTENTS 2>/dev/null)" in *=*) break ;; esac
  sleep 0.1
done
kill "$probe" 2>/dev/null || true
wineboot --init >/dev/null 2>&1

# The program as a reader unpacks it: the DLLs, the font and the data beside it.
mkdir -p "$work/Fennrow"
cp "$windows"/bin/Fennrow.exe "$windows"/bin/*.dll "$windows"/bin/ipag.ttf "$work/Fennrow/"
cp -r "$windows/game/data" "$work/Fennrow/data"

failed=0
check() {   # LABEL COMMAND...: runs the check and says how it went
  local label=$1
  shift
  if "$@"; then echo "ok: $label"; else echo "FAILED: $label"; failed=1; fi
}
trace=$work/trace.txt
# Waits until the game waits for the reader after frame FRAMES_BEFORE: the
# trace ends in "rest input" and stays so for half a second. Prints the number
# of the frame shown.
wait_for_page() {
  local before=$1 seen=
  for _ in $(seq 240); do
    local now
    now=$(awk '$2 == "frame" { f = $3 } { last = $2 " " $3 } END { if (last == "rest input") print f }' \
      "$trace" 2>/dev/null || true)
    if [ -n "$now" ] && [ "$now" -gt "$before" ] && [ "$now" = "$seen" ]; then echo "$now"; return 0; fi
    seen=$now
    sleep 0.5
  done
  return 1
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "$3"; }
move() { xdotool mousemove --window "$window" "$1" "$2"; sleep "$3"; }

# The pointer away from where the window opens.
xdotool mousemove 1270 1010
(cd "$work" && exec wine Fennrow/Fennrow.exe --trace trace.txt) >"$work/player.txt" 2>&1 &
player=$!
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name '^Fennrow$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "FAILED: no window opened within a minute; the player said:"
  cat "$work/player.txt"
  exit 1
fi

# The title page against the headless twin's frame of the same number.
frame=$(wait_for_page 0) || { echo "FAILED: the game never waited for the reader on its first page"; exit 1; }
echo "idle close" >"$work/idle.txt"
mkdir -p "$work/headless"
"$linux/fennrow-replay" --dir "$linux/game" --input "$work/idle.txt" --frames "$frame" --frames-dir "$work/headless" \
  >/dev/null
check "the title page (frame $frame) equals the headless frame" \
  "$linux/x_window" compare Fennrow "$(printf '%s/headless/frame_%06d.png' "$work" "$frame")"

# Menu, save item, slot 1, yes, back: the slot's three files in the reader's folder.
saves=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Fennrow)
slot_files=(save_01.txt save_list_01.txt save01.bmp)
save_slot_1() {
  move 5 300 1.5
  click 50 150 1.5
  click 300 100 1.2
  click 290 330 2
  click 640 550 1.5
}
all_written() { for f in "${slot_files[@]}"; do [ -s "$saves/$f" ] || return 1; done; }
no_leftovers() { [ -z "$(find "$saves" -name '*.new')" ]; }
save_slot_1
check "a save writes slot 1's three files into %APPDATA%\\Fennrow" all_written
mkdir -p "$work/first"
cp "${slot_files[@]/#/$saves/}" "$work/first/" 2>/dev/null || true

# Read on a page, then save into the same slot again (its yes answers the
# question whether to write over it): every file of the slot is new.
click 400 300 0.2
wait_for_page "$frame" >/dev/null || echo "the second page never waited for the reader"
all_replaced() {
  for f in "${slot_files[@]}"; do cmp -s "$saves/$f" "$work/first/$f" && return 1; done
  return 0
}
save_slot_1
check "a second save into slot 1 replaces its three files" all_replaced
check "no .new file is left in %APPDATA%\\Fennrow" no_leftovers

# The close box ends the game with code 0.
"$linux/x_window" close Fennrow
code=timeout
for _ in $(seq 100); do
  if ! kill -0 "$player" 2>/dev/null; then code=0; wait "$player" || code=$?; break; fi
  sleep 0.1
done
check "the close box ends the game with code 0 (got $code)" [ "$code" = 0 ]
exit $failed
