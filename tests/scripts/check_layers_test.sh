#!/usr/bin/env bash
# The layer check on throwaway trees: one with an upward include and an upward
# library dependency, each reported with its file and both floors, and a clean
# tree that passes.
set -euo pipefail
CHECK="$1"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

make_tree() {
  local root="$1"
  mkdir -p "$root/src/core/util" "$root/src/instance" "$root/src/game/player" "$root/src/app/shell"
  echo '#pragma once' >"$root/src/core/util/util.h"
  echo '#pragma once' >"$root/src/game/player/player.h"
  printf '#include "core/util/util.h"\n#include "instance_local.h"\n#include <vector>\n' >"$root/src/instance/instance.cpp"
  echo '#pragma once' >"$root/src/instance/instance_local.h"
  printf '#include "game/player/player.h"\n#include "instance/instance_local.h"\n' >"$root/src/app/shell/shell.cpp"
  echo 'vemra_library(core_util)' >"$root/src/core/util/CMakeLists.txt"
  echo 'vemra_library(instance DEPS core_util SYSTEM Threads::Threads)' >"$root/src/instance/CMakeLists.txt"
  echo 'vemra_library(game_player DEPS instance core_util)' >"$root/src/game/player/CMakeLists.txt"
  echo 'vemra_library(app_shell DEPS game_player instance)' >"$root/src/app/shell/CMakeLists.txt"
}

# A clean tree passes.
make_tree "$TMP/clean"
out="$("$CHECK" "$TMP/clean" 2>&1)" || fail "a clean tree failed: $out"
grep -q "layer check passed" <<<"$out" || fail "no pass line: $out"

# One upward include (floor 5 -> 6) and one upward dependency (floor 1 -> 5).
make_tree "$TMP/bad"
echo '#include "game/player/player.h"' >>"$TMP/bad/src/instance/instance.cpp"
echo 'vemra_library(core_util DEPS instance)' >"$TMP/bad/src/core/util/CMakeLists.txt"
if out="$("$CHECK" "$TMP/bad" 2>&1)"; then fail "an upward tree passed: $out"; fi
grep -qF 'src/instance/instance.cpp: includes "game/player/player.h": floor 5 includes floor 6' <<<"$out" ||
  fail "the upward include is not reported: $out"
grep -qF 'src/core/util/CMakeLists.txt: library core_util depends on instance: floor 1 depends on floor 5' <<<"$out" ||
  fail "the upward dependency is not reported: $out"
[[ "$(grep -c ': floor ' <<<"$out")" -eq 2 ]] || fail "more than the two faults reported: $out"
echo "ok"
