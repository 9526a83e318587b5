#!/usr/bin/env bash
# The launcher on its own, in a made-up install whose player only tells where
# it was started: the folder of saved games keeps the game folder's name, and
# every refusal is one line that names its real cause, whatever bytes the
# arguments hold.
#
#     tests/install/launcher_test.sh LAUNCHER
set -uo pipefail

launcher_source=$(readlink -f -- "$1")
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
failures=0
fail() {
  echo "launcher_test: $1" >&2
  failures=$((failures + 1))
}

prefix="$tmp/prefix"
mkdir -p "$prefix/bin" "$prefix/lib/fennrow" "$prefix/share/fennrow/data"
cp -- "$launcher_source" "$prefix/bin/fennrow"
printf '#!/bin/sh\npwd -P >"$LAUNCHER_TEST_OUT"\n' >"$prefix/lib/fennrow/fennrow"
chmod +x "$prefix/bin/fennrow" "$prefix/lib/fennrow/fennrow"
touch "$prefix/share/fennrow/data/000_0001.txt"
export XDG_DATA_HOME="$tmp/share" LAUNCHER_TEST_OUT="$tmp/started"
games="$tmp/share/fennrow/games"

game_folder() {   # NAME: a game folder of that name; prints its path
  mkdir -p -- "$tmp/games/$1/data" && touch -- "$tmp/games/$1/data/000_0001.txt"
  printf '%s' "$tmp/games/$1"
}
hash_of() { printf '%s' "$(cd -- "$1" && pwd -P)" | sha256sum | cut -c1-12; }

# ---- the folder of saved games: the name as it is, less what a name should not hold
# folder name | the saved games' folder name before the hash
names=(
  "物語の森|物語の森"
  "Le Café d'été|Le Café d'été"
  ".hidden tale|hidden tale"
  $'two\nlines|twolines'
)
for row in "${names[@]}"; do
  name=${row%%|*} want=${row#*|}
  game=$(game_folder "$name")
  rm -f "$tmp/started"
  "$prefix/bin/fennrow" "$game" 2>"$tmp/err" || fail "$(printf '%q' "$name"): refused: $(cat "$tmp/err")"
  expected="$games/$want-$(hash_of "$game")"
  [ "$(cat "$tmp/started" 2>/dev/null)" = "$expected" ] ||
    fail "$(printf '%q' "$name"): started in $(cat "$tmp/started" 2>/dev/null), not $expected"
done

# Saved games kept under the name's earlier form move to the new one.
game=$(game_folder "古い物語")
old="$games/____-$(hash_of "$game")"
mkdir -p "$old" && echo saved >"$old/save_01.txt"
"$prefix/bin/fennrow" "$game" 2>/dev/null
new="$games/古い物語-$(hash_of "$game")"
[ "$(cat "$new/save_01.txt" 2>/dev/null)" = saved ] && [ ! -e "$old" ] ||
  fail "the saved games under the earlier name did not move to $new"

# ---- refusals: exit code 2 and one line naming the cause ---------------------
deep="$tmp/deep"
mkdir -p "$deep"
# A game folder whose own path the system still takes, but not its first
# script's: made a step at a time, as no single call may name it.
long_game=$(
  cd "$deep" || exit 1
  part=$(printf 'd%.0s' $(seq 200))
  path=$deep
  while [ $(( ${#path} + 202 )) -lt 4070 ]; do
    mkdir "$part" && cd "$part" || exit 1
    path="$path/$part"
  done
  last=$(printf 'e%.0s' $(seq $((4080 - ${#path}))))
  mkdir -p "$last/data" && cd "$last" || exit 1
  printf '%s' "$path/$last"
)
# arguments (tab-separated) | what the one line of stderr says
refusals=(
  $'--fast\nmode|unknown option $\'--fast\\nmode\''
  $'\xff\xfe|there is no folder $\'\\377\\376\''
  "$tmp/$(printf 'n%.0s' $(seq 300))|the path of the game folder is longer than the system allows"
  "$long_game|the path of the game's first script is longer than the system allows"
  "$tmp/missing|there is no folder $tmp/missing"
)
for row in "${refusals[@]}"; do
  argument=${row%%|*} message=${row#*|}
  code=0
  "$prefix/bin/fennrow" "$argument" >/dev/null 2>"$tmp/err" || code=$?
  what=$(printf '%q' "${argument:0:60}")
  [ "$code" = 2 ] || fail "$what: exit code $code, not 2"
  [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$what: not one line on stderr: $(cat -v "$tmp/err")"
  grep -qF -- "$message" "$tmp/err" || fail "$what: stderr does not say \"$message\": $(cat -v "$tmp/err")"
done

[ "$failures" = 0 ] || exit 1
echo "launcher_test: all passed"
