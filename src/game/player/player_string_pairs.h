// The 33 text pairs of the player code (streaming, the UI and the attack code
// use them too): each two strings, both empty before main. An empty string
// already owns its terminating NUL, so the pairs take 66 one-byte blocks from
// the default allocator at start and give them back at process exit, last
// pair first. Main thread only.
#pragma once
#include <cstdint>

#include "core/string/utf8_string.h"

struct PlayerStringPair {
    qel::Utf8String first;
    qel::Utf8String second;
};

constexpr int32_t kPlayerStringPairCount = 33;
// The pair of an index; null outside 0..32.
PlayerStringPair* PLAYER_GetStringPair(int32_t index);
