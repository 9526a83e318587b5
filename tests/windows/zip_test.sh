#!/usr/bin/env bash
# The zip a Windows reader downloads: made twice by tools/windows/zip (the
# same bytes both times), it holds only Fennrow/, every DLL the program loads
# is in it or is Windows' own, every licence is there, the data is the Linux
# build's to the byte, the read-me is what Notepad shows; unpacked and run
# under Wine in a fresh prefix, Fennrow.exe answers --version, refuses what is
# not a game folder with code 2, and keeps a story folder's saved games in the
# reader's %APPDATA%\Fennrow\games\NAME-HASH12, never beside the program.
#
#   tests/windows/zip_test.sh   (after tools/windows/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=${FENNROW_WINDOWS_BUILD:-$top/build-windows}
linux_data=${FENNROW_LINUX_DATA:-$top/build/game/data}
triple=x86_64-w64-mingw32

failures=0
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n '1s/^fennrow (\([^)]*\)) .*/\1/p' debian/changelog)
tools/windows/zip "$work/first.zip" >/dev/null
tools/windows/zip "$work/second.zip" >/dev/null
cmp -s "$work/first.zip" "$work/second.zip" || fail "two runs of tools/windows/zip gave different zips"

# One top folder and nothing beside it.
outside=$(unzip -Z1 "$work/first.zip" | grep -v '^Fennrow/' || true)
[ -z "$outside" ] || fail "files outside Fennrow/: $outside"
(cd "$work" && unzip -q first.zip)
folder=$work/Fennrow

# Every import is shipped or is Windows' own.
system_dlls=$(grep -v '^#' tools/windows/system-dlls)
for binary in "$folder"/Fennrow.exe "$folder"/*.dll; do
  while read -r dll; do
    [ -f "$folder/$dll" ] || grep -qxF "${dll,,}" <<<"$system_dlls" ||
      fail "$(basename "$binary") loads $dll, which the zip lacks"
  done < <($triple-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
for dll in SDL2.dll libfreetype.dll libpng16.dll libjpeg-62.dll libmpg123-0.dll \
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [ -f "$folder/$dll" ] || fail "no $dll"
done

# The licence of everything shipped; the font's; the game's.
licences=(SDL2.txt FreeType.txt libpng.txt libjpeg-turbo.txt libjpeg-turbo-IJG.txt mpg123.txt
  LGPL-2.1.txt mpg123-source.txt GCC-runtime.txt GPL-3.txt winpthreads.txt IPAfont.txt Fennrow.txt)
[ ! -f "$folder/zlib1.dll" ] || licences+=(zlib.txt)
for licence in "${licences[@]}"; do
  [ -s "$folder/licenses/$licence" ] || fail "no licence licenses/$licence"
done
grep -q "RUNTIME LIBRARY EXCEPTION" "$folder/licenses/GCC-runtime.txt" || fail "the GCC runtime's exception is missing"
grep -q "snapshot.debian.org/package/mpg123/" "$folder/licenses/mpg123-source.txt" ||
  fail "mpg123's source is not named"
[ -s "$folder/ipag.ttf" ] || fail "no font ipag.ttf"

# The data, byte for byte the Linux build's.
diff -r "$linux_data" "$folder/data" >/dev/null || fail "data\\ differs from $linux_data"

# The read-me: UTF-8 with a byte order mark, every line ended by CR LF, both languages.
readme=$folder/README.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no byte order mark"
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
grep -q "%APPDATA%\\\\Fennrow" "$readme" && grep -q "セーブデータ" "$readme" || fail "README.txt lacks the saved games' folder"

# Under Wine, in a fresh prefix: what Fennrow.exe answers. Given a display,
# a refusal with nowhere to print (as from Explorer: no standard handles)
# comes in a message box, and the program ends with code 2 once the reader
# has read it; everything else runs without a display.
(cd "$folder" && find . | LC_ALL=C sort) >"$work/unpacked"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 wineboot -i >/dev/null 2>&1 || true
mkdir -p "$work/not a game"
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  timeout 120 wine start /wait /unix "$folder/Fennrow.exe" "$(winepath -w "$work/not a game")" \
    >/dev/null 2>&1 &
  starter=$!
  box=""
  for _ in $(seq 60); do
    box=$(xdotool search --name '^Fennrow$' 2>/dev/null | head -1) && [ -n "$box" ] && break
    sleep 1
  done
  [ -n "$box" ] || fail "no message box for a refusal without standard handles"
  [ -z "$box" ] || xdotool key --window "$box" Return
  status=0
  wait $starter || status=$?
  [ $status = 2 ] || fail "the refusal shown in a message box ended with $status, not 2"
fi
unset DISPLAY WAYLAND_DISPLAY
run() {
  timeout 120 wine "$folder/Fennrow.exe" "$@" 2>"$work/stderr" | tr -d '\r'
}
answer=$(run --version) || fail "--version ended with a failure"
[ "$answer" = "fennrow $version" ] || fail "--version answered \"$answer\""

status=0
run "$(winepath -w "$work/not a game")" >/dev/null || status=$?
[ $status = 2 ] || fail "a folder without data\\000_0001.txt ended with $status, not 2"
grep -q "is not a game folder: it has no data" "$work/stderr" || fail "the refusal said: $(cat "$work/stderr")"

# A story folder: its saved games go to games\NAME-HASH12 under the reader's
# folder, NAME without leading dots, HASH12 from the SHA-256 of the full path.
story="$work/.Mÿ story"
mkdir -p "$story/data"
cp "$linux_data/000_0001.txt" "$story/data/"
story_windows=$(winepath -w "$story" 2>/dev/null)
run "$story_windows" >/dev/null || true
hash=$(printf '%s' "$story_windows" | sha256sum | cut -c1-12)
user_folder=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Fennrow)
[ -d "$user_folder/games/Mÿ story-$hash" ] ||
  fail "no folder games/Mÿ story-$hash for saved games; there is: $(ls -A "$user_folder/games" 2>&1)"
written=$(cd "$folder" && find . | LC_ALL=C sort | comm -13 "$work/unpacked" -)
[ -z "$written" ] || fail "Fennrow.exe wrote beside itself: $written"

if [ $failures -gt 0 ]; then
  echo "zip_test: $failures failures" >&2
  exit 1
fi
echo "zip_test: passed"
