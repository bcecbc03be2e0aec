/*
 * Bounds-checks an index into a file-local array, so callers share the pairs themselves.
 */
#include "game/player/player_string_pairs.h"

namespace {
PlayerStringPair s_pairs[kPlayerStringPairCount];
}  // namespace

PlayerStringPair* PLAYER_GetStringPair(int32_t index) {
    return index >= 0 && index < kPlayerStringPairCount ? &s_pairs[index] : nullptr;
}
