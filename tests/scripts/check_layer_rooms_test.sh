#!/usr/bin/env bash
# The rooms of the layer check on throwaway trees: a room that includes a
# later room's header and a room library that depends on a later room's are
# each reported with their file and both rooms, while an earlier room, the
# room itself and a folder of the same floor outside the rooms may be reached.
set -euo pipefail
CHECK="$1"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

make_tree() {
  local root="$1"
  mkdir -p "$root/src/game/player" "$root/src/game/statecontrol" "$root/src/objects"
  echo '#pragma once' >"$root/src/game/player/player.h"
  echo '#pragma once' >"$root/src/game/statecontrol/states.h"
  printf '#include "game/player/player.h"\n' >"$root/src/game/player/player.cpp"
  printf '#include "game/player/player.h"\n#include "game/statecontrol/states.h"\n' >"$root/src/game/statecontrol/states.cpp"
  printf '#include "game/statecontrol/states.h"\n' >"$root/src/objects/object.cpp"
  echo 'vemra_library(game_player DEPS objects)' >"$root/src/game/player/CMakeLists.txt"
  echo 'vemra_library(game_statecontrol DEPS game_player)' >"$root/src/game/statecontrol/CMakeLists.txt"
  echo 'vemra_library(objects DEPS game_statecontrol)' >"$root/src/objects/CMakeLists.txt"
}

make_tree "$TMP/clean"
out="$("$CHECK" "$TMP/clean" 2>&1)" || fail "a clean tree failed: $out"
grep -q "layer check passed" <<<"$out" || fail "no pass line: $out"

make_tree "$TMP/bad"
echo '#include "game/statecontrol/states.h"' >>"$TMP/bad/src/game/player/player.cpp"
echo 'vemra_library(game_player DEPS objects game_statecontrol)' >"$TMP/bad/src/game/player/CMakeLists.txt"
if out="$("$CHECK" "$TMP/bad" 2>&1)"; then fail "a tree with a later room reached passed: $out"; fi
grep -qF 'src/game/player/player.cpp: includes "game/statecontrol/states.h": room game/player includes room game/statecontrol, which stands after it' <<<"$out" ||
  fail "the include of a later room is not reported: $out"
grep -qF 'src/game/player/CMakeLists.txt: library game_player depends on game_statecontrol: room game/player depends on room game/statecontrol, which stands after it' <<<"$out" ||
  fail "the dependency on a later room is not reported: $out"
[[ "$(grep -c ': room ' <<<"$out")" -eq 2 ]] || fail "more than the two faults reported: $out"
echo "ok"
