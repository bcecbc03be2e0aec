#!/usr/bin/env bash
# The unity-batch plan on a throwaway tree: files whose file-local names meet
# another file's names (same signature or not) or a header's, that leak a
# macro or a using-directive, or that replace the global operator new, are kept out; files without clashes join; the
# build-time check fails once the sources no longer fit the plan.
set -euo pipefail
CHECK="$1"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root="$TMP/tree"
mkdir -p "$root/src/core/util" "$root/src/game"
echo 'vemra_library(core_util)' >"$root/src/core/util/CMakeLists.txt"
printf '#pragma once\nnamespace qel {\nfloat Clamp01(float v);\n}\n' >"$root/src/core/util/util.h"
echo 'vemra_library(game DEPS core_util)' >"$root/src/game/CMakeLists.txt"
# a.cpp and b.cpp: "Helper" with two signatures (a silent overload set).
printf 'namespace {\nint Helper(int v) { return v; }\n}  // namespace\nint A() { return Helper(1); }\n' \
  >"$root/src/game/a.cpp"
printf 'static long Helper(long v) { return v + 1; }\nint B() { return int(Helper(1)); }\n' \
  >"$root/src/game/b.cpp"
# c.cpp: the same helper as a.cpp (a redefinition), inside a named namespace's anonymous one.
printf 'namespace qel {\nnamespace {\nint Helper(int v) { return v; }\n}\n}\n' >"$root/src/game/c.cpp"
# d.cpp: a file-local name that a project header declares.
printf 'namespace qel {\nnamespace {\nfloat Clamp01(double v) { return float(v); }\n}\n}\n' >"$root/src/game/d.cpp"
# e.cpp: a macro left defined; f.cpp: a using-directive the others lack.
printf '#define SQUARE(x) ((x) * (x))\nint E() { return SQUARE(2); }\n' >"$root/src/game/e.cpp"
printf 'using namespace qel;\nint F() { return 1; }\n' >"$root/src/game/f.cpp"
# g.cpp and h.cpp: their own names only; a macro that is undefined again.
printf 'namespace {\nstruct Local { int v; };\n}\n#define TWICE(x) (2 * (x))\nint G() { return TWICE(Local{1}.v); }\n#undef TWICE\n' \
  >"$root/src/game/g.cpp"
printf 'namespace qel {\nint H(int v) { return v; }\nint H(long v) { return int(v); }\n}\n' >"$root/src/game/h.cpp"
# j.cpp replaces the global operator new (it must stay its own archive
# member); k.cpp gives a class its own, which may join.
printf '#include <cstdlib>\nvoid* operator new(std::size_t n) { return std::malloc(n); }\n' >"$root/src/game/j.cpp"
printf '#include <cstdlib>\nstruct Pooled { static void* operator new(std::size_t n); };\nvoid* Pooled::operator new(std::size_t n) { return std::malloc(n); }\n' \
  >"$root/src/game/k.cpp"
# i.cpp: kept out by hand.
printf 'static int Helper(int v) { return v; }\n' >"$root/src/game/i.cpp"
printf 'set_source_files_properties(i.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)\n' >>"$root/src/game/CMakeLists.txt"

"$CHECK" --root "$root" --list "$TMP/plan.txt" || fail "the plan could not be made"
expected=$(printf 'src/game/b.cpp\nsrc/game/c.cpp\nsrc/game/d.cpp\nsrc/game/e.cpp\nsrc/game/f.cpp\nsrc/game/j.cpp')
[[ "$(cat "$TMP/plan.txt")" == "$expected" ]] || fail "kept out: $(cat "$TMP/plan.txt")"
out="$("$CHECK" --root "$root")"
grep -qF 'src/game/b.cpp: compiled on its own: "Helper" is also defined in a.cpp' <<<"$out" || fail "$out"
grep -qF 'src/game/d.cpp: compiled on its own: file-local "Clamp01" is also declared in src/core/util/util.h' <<<"$out" ||
  fail "$out"
grep -qF 'src/game/e.cpp: compiled on its own: leaves macro(s) SQUARE defined' <<<"$out" || fail "$out"
grep -qF 'src/game/f.cpp: compiled on its own: "using namespace qel" at file scope' <<<"$out" || fail "$out"
grep -qF 'src/game/j.cpp: compiled on its own: replaces a global allocation function' <<<"$out" || fail "$out"

# The plan still fits: the build-time check passes and leaves it as it was.
"$CHECK" --root "$root" --verify "$TMP/plan.txt" || fail "an unchanged tree failed the check"
# A new clash in a joined file: the check fails and writes the new plan.
printf 'static int Helper(int v) { return v; }\n' >>"$root/src/game/h.cpp"
if "$CHECK" --root "$root" --verify "$TMP/plan.txt" >/dev/null; then fail "a changed plan passed the check"; fi
grep -qx 'src/game/h.cpp' "$TMP/plan.txt" || fail "the new plan lacks h.cpp: $(cat "$TMP/plan.txt")"
"$CHECK" --root "$root" --verify "$TMP/plan.txt" || fail "the rewritten plan failed the check"
echo "ok"
