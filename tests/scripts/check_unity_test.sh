#!/usr/bin/env bash
# The unity-batch plan on a throwaway tree: two files whose names meet (a
# file-local name another file also defines, same signature or not, or one
# that a header the other includes declares), or whose file-scope
# using-directives differ, never share a batch; files that leak a macro or
# replace the global operator new join none; the others share batches of at
# most the given size; the build-time check fails once a batch no longer fits
# the sources, and only then.
set -euo pipefail
CHECK="$1"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root="$TMP/tree"
mkdir -p "$root/src/core/util" "$root/src/game"
echo 'vemra_library(core_util)' >"$root/src/core/util/CMakeLists.txt"
printf '#pragma once\nnamespace qel {\nfloat Clamp01(float v);\n}\n' >"$root/src/core/util/util.h"
printf '#pragma once\n#include "core/util/util.h"\n' >"$root/src/core/util/more.h"
echo 'vemra_library(game DEPS core_util)' >"$root/src/game/CMakeLists.txt"
# a.cpp and b.cpp: "Helper" with two signatures (a silent overload set).
printf 'namespace {\nint Helper(int v) { return v; }\n}  // namespace\nint A() { return Helper(1); }\n' \
  >"$root/src/game/a.cpp"
printf 'static long Helper(long v) { return v + 1; }\nint B() { return int(Helper(1)); }\n' \
  >"$root/src/game/b.cpp"
# c.cpp: the same helper as a.cpp (a redefinition), inside a named namespace's anonymous one.
printf 'namespace qel {\nnamespace {\nint Helper(int v) { return v; }\n}\n}\n' >"$root/src/game/c.cpp"
# d.cpp: a file-local name that a project header declares; m.cpp reaches
# that header through another, n.cpp does not include it.
printf 'namespace qel {\nnamespace {\nfloat Clamp01(double v) { return float(v); }\n}\n}\n' >"$root/src/game/d.cpp"
printf '#include "core/util/more.h"\nint M() { return 2; }\n' >"$root/src/game/m.cpp"
printf '#include <vector>\nint N() { return 3; }\n' >"$root/src/game/n.cpp"
# t.cpp includes util.h and keeps its own Clamp01 overload: it may share a
# batch with u.cpp, which reaches util.h as well, but not with v.cpp, which
# also reaches wrap.h, a second header declaring the name.
printf '#pragma once\nnamespace qel {\nint Clamp01(int v);\n}\n' >"$root/src/core/util/wrap.h"
printf '#include "core/util/util.h"\nnamespace qel {\nnamespace {\nfloat Clamp01(double v) { return float(v); }\n}\n}\n' >"$root/src/game/t.cpp"
printf '#include "core/util/util.h"\nint U() { return 5; }\n' >"$root/src/game/u.cpp"
printf '#include "core/util/more.h"\n#include "core/util/wrap.h"\nint V() { return 6; }\n' >"$root/src/game/v.cpp"
# e.cpp: a macro left defined; f.cpp and p.cpp: a using-directive the others lack.
printf '#define SQUARE(x) ((x) * (x))\nint E() { return SQUARE(2); }\n' >"$root/src/game/e.cpp"
printf 'using namespace qel;\nint F() { return 1; }\n' >"$root/src/game/f.cpp"
printf 'using namespace qel;\nint P() { return 4; }\n' >"$root/src/game/p.cpp"
# g.cpp and h.cpp: their own names only; a macro that is undefined again.
printf 'namespace {\nstruct Local { int v; };\n}\n#define TWICE(x) (2 * (x))\nint G() { return TWICE(Local{1}.v); }\n#undef TWICE\n' \
  >"$root/src/game/g.cpp"
printf 'namespace qel {\nint H(int v) { return v; }\nint H(long v) { return int(v); }\n}\n' >"$root/src/game/h.cpp"
# q.cpp keeps a pointer to a function returning G*: its own name is the
# pointer's, not G's, so it may share g.cpp's batch.
printf 'struct G;\nnamespace {\nG* (*s_make)() = nullptr;\n}\nint Q() { return s_make == nullptr; }\n' >"$root/src/game/q.cpp"
# j.cpp replaces the global operator new (it must stay its own archive
# member); k.cpp gives a class its own, which may join.
printf '#include <cstdlib>\nvoid* operator new(std::size_t n) { return std::malloc(n); }\n' >"$root/src/game/j.cpp"
printf '#include <cstdlib>\nstruct Pooled { static void* operator new(std::size_t n); };\nvoid* Pooled::operator new(std::size_t n) { return std::malloc(n); }\n' \
  >"$root/src/game/k.cpp"
# i.cpp: kept out by hand.
printf 'static int Helper(int v) { return v; }\n' >"$root/src/game/i.cpp"
printf 'set_source_files_properties(i.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)\n' >>"$root/src/game/CMakeLists.txt"

group() { awk -v f="src/game/$1.cpp" '$1 == f { print $2 }' "$TMP/plan.txt"; }
apart() { [[ -z "$(group "$1")" || "$(group "$1")" != "$(group "$2")" ]] || fail "$1 and $2 share a batch: $(cat "$TMP/plan.txt")"; }
together() { [[ -n "$(group "$1")" && "$(group "$1")" == "$(group "$2")" ]] || fail "$1 and $2 do not share a batch: $(cat "$TMP/plan.txt")"; }

"$CHECK" --root "$root" --batch 8 --list "$TMP/plan.txt" || fail "the plan could not be made"
for pair in "a b" "a c" "b c" "d m" "f a" "f g" "p n" "t v" "d u"; do apart $pair; done
for pair in "a g" "a h" "a k" "d n" "f p" "b m" "q g" "t u"; do together $pair; done
for f in e j i; do [[ -z "$(group $f)" ]] || fail "$f joined a batch: $(cat "$TMP/plan.txt")"; done
out="$("$CHECK" --root "$root" --batch 8)"
grep -qF 'src/game/e.cpp: compiled on its own: leaves macro(s) SQUARE defined' <<<"$out" || fail "$out"
grep -qF 'src/game/j.cpp: compiled on its own: replaces a global allocation function' <<<"$out" || fail "$out"
grep -qF '2 kept out of every batch' <<<"$out" || fail "$out"

# Batches hold at most the size asked for.
"$CHECK" --root "$root" --batch 2 --list "$TMP/plan2.txt" || fail "the plan could not be made"
[[ "$(awk '{ print $2 }' "$TMP/plan2.txt" | sort | uniq -c | awk '$1 > 2' | wc -l)" -eq 0 ]] ||
  fail "a batch above 2: $(cat "$TMP/plan2.txt")"

# The plan still fits: the build-time check passes and leaves it as it was.
cp "$TMP/plan.txt" "$TMP/plan.before"
"$CHECK" --root "$root" --batch 8 --verify "$TMP/plan.txt" || fail "an unchanged tree failed the check"
cmp -s "$TMP/plan.txt" "$TMP/plan.before" || fail "the check rewrote a plan that fits"
# A new name that meets a file of another batch only: the plan still fits.
printf 'static int A(int v) { return v; }\n' >>"$root/src/game/m.cpp"
"$CHECK" --root "$root" --batch 8 --verify "$TMP/plan.txt" || fail "a clash across batches failed the check"
cmp -s "$TMP/plan.txt" "$TMP/plan.before" || fail "the check rewrote a plan that fits"
# A new clash inside a batch: the check fails and writes a plan that fits.
printf 'static int Helper(int v) { return v; }\n' >>"$root/src/game/h.cpp"
if "$CHECK" --root "$root" --batch 8 --verify "$TMP/plan.txt" >/dev/null; then fail "a batch that no longer fits passed the check"; fi
apart h a
"$CHECK" --root "$root" --batch 8 --verify "$TMP/plan.txt" || fail "the rewritten plan failed the check"
# An include edit counts as well: n.cpp shared d.cpp's batch until it
# included the header that declares d.cpp's file-local name.
printf '#include "core/util/util.h"\n' >>"$root/src/game/n.cpp"
if "$CHECK" --root "$root" --batch 8 --verify "$TMP/plan.txt" >/dev/null; then fail "a new include into a clash passed the check"; fi
apart d n
echo "ok"
