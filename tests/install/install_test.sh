#!/usr/bin/env bash
# The installed game as a reader meets it: cmake --install into a temporary
# prefix; the menu entry and the metainfo through their validators; --help
# and --version; the launcher's refusals; the Debian packages (tools/package)
# through lintian, their control fields and files, unpacked into a root of
# their own; a game saved into slot 1 through the menu of the real window
# (xdotool) from the packages' layout, its files in the per-user folder and
# nothing installed changed; a reader's own game folder with --trace from
# the plain prefix.
#
#     tests/install/install_test.sh BUILD_DIR     # BUILD_DIR built; DISPLAY an X server
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: tests/install/install_test.sh BUILD_DIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f -- "$1")
[ -n "${DISPLAY:-}" ] || { echo "install_test: DISPLAY is not set" >&2; exit 1; }
tmp=$(mktemp -d)
game_pid=""
cleanup() {
  [ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null || true
  rm -rf -- "$tmp"
}
trap cleanup EXIT

failures=0
check() { # check WHAT COMMAND...: runs the command and counts a failure
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

# Files and lines the checks look for.
png_of_size() { file "$1" | grep -q "PNG image data, $2 x $3,"; }
one_line_saying() { [ "$(wc -l <"$1")" = 1 ] && grep -qF -- "$2" "$1"; }
dated_save_of_first_script() { head -c 4 "$1" | grep -q '^20' && grep -qa 'data/000_0001.txt' "$1"; }
same_lists() { cmp -s "$1" "$2" || { diff "$1" "$2" | head >&2; false; }; }

# Waits until FILE has COUNT lines matching PATTERN (at most SECONDS).
wait_for_lines() {
  local file=$1 pattern=$2 count=$3 seconds=$4
  local found
  for _ in $(seq $((seconds * 10))); do
    found=$(grep -c -E -- "$pattern" "$file" 2>/dev/null || true)
    [ "${found:-0}" -ge "$count" ] && return 0
    sleep 0.1
  done
  echo "install_test: no $count lines '$pattern' in $file after ${seconds} s" >&2
  return 1
}

# Clicks at X Y in the game's window until FILE has a line matching PATTERN:
# a click that lands while a screen still fades in is not taken, and on a
# loaded machine the fades run late.
click_until() {
  local x=$1 y=$2 file=$3 pattern=$4
  for _ in $(seq 10); do
    xdotool mousemove --window "$window" "$x" "$y" click 1
    for _ in $(seq 50); do
      grep -q -E -- "$pattern" "$file" 2>/dev/null && return 0
      sleep 0.1
    done
  done
  echo "install_test: no line '$pattern' in $file after ten clicks at $x $y" >&2
  return 1
}

# Every file and folder under a tree with its type, mode, size, time and hash.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %s %T@ %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# Ends the game with SIGTERM; its exit code goes to code. A game still
# running 15 s later is killed and its code is "none".
end_game() {
  kill -TERM "$game_pid"
  local state
  for _ in $(seq 150); do
    state=$(awk '{ print $3 }' "/proc/$game_pid/stat" 2>/dev/null || echo gone)
    if [ "$state" = Z ] || [ "$state" = gone ]; then break; fi
    sleep 0.1
  done
  code=0
  if [ "$state" != Z ] && [ "$state" != gone ]; then
    kill -KILL "$game_pid"
    code=none
  fi
  wait "$game_pid" || [ "$code" = none ] || code=$?
  game_pid=""
}

# ---- the install ---------------------------------------------------------------
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
snapshot "$prefix" >"$tmp/prefix-before.txt"
launcher="$prefix/bin/fennrow"
check "the launcher, the player and the demo's first script are installed" \
  test -x "$launcher" -a -x "$prefix/lib/fennrow/fennrow" -a -f "$prefix/share/fennrow/data/000_0001.txt"
check "desktop-file-validate passes on the menu entry" \
  desktop-file-validate "$prefix/share/applications/fennrow.desktop"
check "appstreamcli validate passes on the metainfo" \
  appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
for size in 16 24 32 48 64 128 256; do
  check "the icon at ${size}x${size} is a PNG of that size" \
    png_of_size "$prefix/share/icons/hicolor/${size}x${size}/apps/fennrow.png" "$size" "$size"
done
for shot in story later menu; do
  check "the screenshot $shot is an 800 x 600 PNG" png_of_size "$prefix/share/fennrow/screenshots/$shot.png" 800 600
done
check "the man pages fennrow(6) and fennrow-check(1) are installed" \
  test -f "$prefix/share/man/man6/fennrow.6" -a -f "$prefix/share/man/man1/fennrow-check.1"
check "the licence is installed" cmp -s "$src/LICENSE" "$prefix/share/doc/fennrow/LICENSE"

# ---- --version and --help ---------------------------------------------------------
version=$(cd "$src" && dpkg-parsechangelog -S Version)
answers_version() { [ "$("$1" --version 2>&1)" = "fennrow $version" ]; }
# Every option the help lists is described in the man page.
help_matches_man_page() {
  local out option
  out=$("$1" --help) || return 1
  [[ $out == usage:* ]] || return 1
  for option in $(grep -o -E -- '--[a-z]+' <<<"$out" | sort -u); do
    MANWIDTH=200 man -l "$2" 2>/dev/null | grep -q -- "$option" || { echo "not in $2: $option" >&2; return 1; }
  done
}
for program in "$launcher" "$prefix/lib/fennrow/fennrow"; do
  check "${program#"$prefix"/} --version says fennrow $version" answers_version "$program"
  check "${program#"$prefix"/} --help gives a usage whose options fennrow(6) describes" \
    help_matches_man_page "$program" "$src/docs/man/fennrow.6"
done
check "the changelog is signed by debian/control's Maintainer" \
  test "$(cd "$src" && dpkg-parsechangelog -S Maintainer)" = "$(sed -n 's/^Maintainer: //p' "$src/debian/control")"

# ---- the launcher's refusals: one message, its code, nothing started -------------
mkdir -p "$tmp/start" "$tmp/no-script/data" "$tmp/in-the-way/fennrow/data"
touch "$tmp/a-file"
display_number=${DISPLAY#*:}
unused_display=":$((${display_number%%.*} + 1000))"
# code | what | environment | arguments | what stderr says
refusals=(
  "2|an unknown option|HOME=$tmp/home-r|--fast|unknown option --fast"
  "2|two game folders|HOME=$tmp/home-r|$tmp/start $tmp/start|one game folder at most"
  "2|a folder without data/000_0001.txt|HOME=$tmp/home-r|$tmp/no-script|has no data/000_0001.txt"
  "2|a per-user folder that cannot be made|XDG_DATA_HOME=$tmp/a-file/share||cannot make the folder for saved games"
  "2|no HOME and no XDG_DATA_HOME|HOME=||cannot make the folder for saved games"
  "2|a folder of the reader's where the data link goes|XDG_DATA_HOME=$tmp/in-the-way||data is in the way"
  "255|no DISPLAY|HOME=$tmp/home-r DISPLAY=||DISPLAY is not set"
  "255|a DISPLAY with no server|HOME=$tmp/home-r DISPLAY=$unused_display||DISPLAY=$unused_display"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r want what environment arguments message <<<"$row"
  code=0
  # shellcheck disable=SC2086 # the environment and the arguments are word lists
  (cd "$tmp/start" && env -u XDG_DATA_HOME $environment SDL_AUDIODRIVER=dummy "$launcher" $arguments) \
    >"$tmp/out.txt" 2>"$tmp/err.txt" || code=$?
  check "$what: exit code $want (got $code)" test "$code" = "$want"
  check "$what: one line on stderr saying '$message' (said: $(head -c 300 "$tmp/err.txt"))" \
    one_line_saying "$tmp/err.txt" "$message"
done

# ---- the Debian packages -----------------------------------------------------------
package_code=0
"$src/tools/package" --lintian "$tmp/package" >"$tmp/package-out.txt" 2>&1 || package_code=$?
check "dpkg-buildpackage makes the packages and lintian --pedantic reports no error and no warning" \
  test "$package_code" = 0
[ "$package_code" = 0 ] || tail -n 20 "$tmp/package-out.txt" >&2
arch=$(dpkg --print-architecture)
deb_of() { printf '%s' "$tmp/package/${1}_${version}_$2.deb"; }
check "the packages fennrow, fennrow-data and fennrow-tools are made" \
  test -f "$(deb_of fennrow "$arch")" -a -f "$(deb_of fennrow-data all)" -a -f "$(deb_of fennrow-tools "$arch")"
# package | architecture | section
fields=(
  "fennrow|$arch|games"
  "fennrow-data|all|games"
  "fennrow-tools|$arch|devel"
)
for row in "${fields[@]}"; do
  IFS='|' read -r package architecture section <<<"$row"
  check "$package: architecture $architecture, section $section" \
    test "$(dpkg-deb -f "$(deb_of "$package" "$architecture")" Architecture Section 2>/dev/null | tr '\n' ' ')" = \
    "Architecture: $architecture Section: $section "
done
depends=$(dpkg-deb -f "$(deb_of fennrow "$arch")" Depends)
depends_on() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
for package in libc6 libsdl2-2.0-0 libfreetype6 libfontconfig1 libpng16-16 libjpeg62-turbo libmpg123-0 libx11-6 \
  fonts-ipafont-gothic fennrow-data; do
  check "fennrow depends on $package" depends_on "$package"
done
# Every package's files, with the prefix's in the games layout beside them:
# the same files, plus the copyright and changelog each package carries and
# the lintian overrides.
root="$tmp/root"
: >"$tmp/package-files.txt"
for deb in "$(deb_of fennrow "$arch")" "$(deb_of fennrow-data all)" "$(deb_of fennrow-tools "$arch")"; do
  dpkg-deb -c "$deb" >>"$tmp/contents.txt"
  dpkg-deb -x "$deb" "$root"
done
owned_by_root_under_usr() { awk '$2 != "root/root" || $6 !~ /^\.\/(usr\/.*)?$/ { bad = 1 } END { exit bad }' "$1"; }
check "every file in them belongs to root and lies under /usr" owned_by_root_under_usr "$tmp/contents.txt"
executable_in() { grep -q "^-rwxr-xr-x .* \./usr/$2\$" "$1"; }
for program in games/fennrow lib/games/fennrow/fennrow bin/fennrow-check; do
  check "/usr/$program is executable" executable_in "$tmp/contents.txt" "$program"
done
awk '$1 !~ /^d/ { print substr($6, 7) }' "$tmp/contents.txt" | sort >"$tmp/package-files.txt"
(cd "$prefix" && find . ! -type d | cut -c3- | sed -e 's|^bin/fennrow$|games/fennrow|' \
  -e 's|^lib/fennrow/|lib/games/fennrow/|' -e 's|^share/fennrow/|share/games/fennrow/|' \
  -e 's|^share/man/.*|&.gz|' -e '/^share\/doc\/fennrow\/LICENSE$/d'
  for package in fennrow fennrow-data fennrow-tools; do
    echo "share/doc/$package/changelog.gz"
    echo "share/doc/$package/copyright"
  done
  echo share/lintian/overrides/fennrow
  echo share/lintian/overrides/fennrow-data) | sort >"$tmp/install-files.txt"
check "they hold exactly the files cmake --install puts in a prefix, in the games layout" \
  same_lists "$tmp/package-files.txt" "$tmp/install-files.txt"
package_launcher="$root/usr/games/fennrow"
check "the packages' launcher says its version" answers_version "$package_launcher"
snapshot "$root" >"$tmp/root-before.txt"

# ---- the demo: saved through the menu into the per-user folder -------------------
export SDL_AUDIODRIVER=dummy
home="$tmp/home"
user_dir="$home/.local/share/fennrow"
# A link left by an install elsewhere is pointed at this one.
mkdir -p "$user_dir"
ln -s /nowhere "$user_dir/data"
cd "$tmp/start"
HOME=$home env -u XDG_DATA_HOME "$package_launcher" --trace demo-trace.txt >"$tmp/demo-out.txt" 2>&1 &
game_pid=$!
trace="$tmp/start/demo-trace.txt"
window=$(timeout 30 xdotool search --sync --all --pid "$game_pid" --class fennrow | head -1) || true
[ -n "$window" ] || { echo "install_test: the game's window did not appear" >&2; cat "$tmp/demo-out.txt" >&2; exit 1; }
# The menu at the left edge, its save item, slot 1, yes, back: each step waits
# for the picture of the screen it opens, then for that screen's fade. The
# game is ended back on its page: the save screen waits out an ending.
wait_for_lines "$trace" '^[0-9.]+ frame ' 30 30
xdotool mousemove --window "$window" 5 300
wait_for_lines "$trace" 'load_image data/system_left.png' 2 30
sleep 1
click_until 50 150 "$trace" 'load_image data/save_menu.png'
sleep 1
click_until 300 100 "$trace" 'load_image data/yes_no_dialog.png'
sleep 1
click_until 290 330 "$trace" 'file_rename save_01.txt.new save_01.txt 0' || true
sleep 1
xdotool mousemove --window "$window" 640 550 click 1
sleep 2
end_game
check "SIGTERM ends the launched game with exit code 0 (got $code)" test "$code" = 0
check "the per-user folder's data/ is a link to the packages' data" \
  test "$(readlink "$user_dir/data")" = "$root/usr/share/games/fennrow/data"
check "save_01.txt in the per-user folder holds a dated game of the first script" \
  dated_save_of_first_script "$user_dir/save_01.txt"
check "save_list_01.txt is in the per-user folder" test -s "$user_dir/save_list_01.txt"
check "save01.bmp in the per-user folder is the 800 x 600 thumbnail" \
  test "$(stat -c %s "$user_dir/save01.bmp" 2>/dev/null)" = 1440054
check "nothing was saved where the launcher was started" \
  test -z "$(find "$tmp/start" -name 'save*')"

# ---- a reader's own game folder, XDG_DATA_HOME and --trace -----------------------
own="$tmp/my own game"
mkdir -p "$own/data"
printf '\x82\xa0\x81\xa3\r\n\x82\xa2\x81\xa1\r\n' >"$own/data/000_0001.txt" # あ▲ い■
HOME=$home XDG_DATA_HOME="$tmp/xdg" "$launcher" --trace own-trace.txt "$own" >"$tmp/own-out.txt" 2>&1 &
game_pid=$!
wait_for_lines "$tmp/start/own-trace.txt" 'file_open ./data/000_0001.txt [1-9]' 1 30 || true
wait_for_lines "$tmp/start/own-trace.txt" '^[0-9.]+ frame ' 5 30 || true
end_game
check "SIGTERM ends the reader's own game with exit code 0 (got $code)" test "$code" = 0
check "--trace FILE is written relative to where the launcher was started" \
  grep -q 'platform_init 0' "$tmp/start/own-trace.txt"
game_dirs=("$tmp/xdg/fennrow/games"/*)
named_after_the_game() { [ ${#game_dirs[@]} = 1 ] && [[ ${game_dirs[0]##*/} =~ ^"my own game"-[0-9a-f]{12}$ ]]; }
check "the own game has its folder of saved games under XDG_DATA_HOME, named after it" named_after_the_game
check "its data/ is a link to the game folder's data" test "$(readlink "${game_dirs[0]}/data")" = "$own/data"
check "the demo's saved games are where they were" test -s "$user_dir/save_01.txt"

snapshot "$prefix" >"$tmp/prefix-after.txt"
check "nothing under the prefix changed" same_lists "$tmp/prefix-before.txt" "$tmp/prefix-after.txt"

# ---- the author's tools: a new story from the installed game ----------------------
# fennrow-story finds the game's fixed pictures through the install itself;
# the story it makes builds, checks clean and reads through on a proof sheet.
tools="$prefix/bin"
author="$tmp/author"
mkdir -p "$author"
for tool in fennrow-story fennrow-check fennrow-proof; do
  check "$tool is installed and answers --version with '$tool VERSION'" \
    bash -c "'$tools/$tool' --version | grep -qx '$tool [0-9][0-9.]*'"
done
check "fennrow-story new DIR && fennrow-story build DIR && fennrow-check DIR: a clean story" \
  bash -c "cd '$author' && env -u FENNROW_DATA_DIR '$tools/fennrow-story' new mine >/dev/null &&
    '$tools/fennrow-story' build mine >/dev/null && '$tools/fennrow-check' --werror mine >check.out"
check "the new story reads through onto a proof sheet" \
  bash -c "'$tools/fennrow-proof' '$author/mine' '$author/proof.png' >/dev/null && test -s '$author/proof.png'"

snapshot "$root" >"$tmp/root-after.txt"
check "nothing the packages installed changed" same_lists "$tmp/root-before.txt" "$tmp/root-after.txt"

[ "$failures" -eq 0 ] || { echo "install_test: $failures checks failed" >&2; exit 1; }
echo "install_test: all checks passed"
