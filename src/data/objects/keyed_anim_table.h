// A keyed animation table in an object's data: the animations that object
// lends to whoever uses it (a player carrying, operating or linked to it),
// found by the 16-bit key the user's state asks for. Little-endian; the
// entries are 8 bytes each and lie in the same object data as the table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

struct KeyedAnimEntry {
    int16_t key;            // 0
    uint16_t requestType;   // 2: the animation request's type
    uint16_t requestId;     // 4: and its id
    uint16_t spare;         // 6
};
static_assert(sizeof(KeyedAnimEntry) == 8);
static_assert(offsetof(KeyedAnimEntry, requestType) == 2 && offsetof(KeyedAnimEntry, requestId) == 4);

struct KeyedAnimTable {
    qel::Ref32<KeyedAnimEntry> entries;   // 0: null, or count entries
    uint32_t count;                       // 4
};
static_assert(sizeof(KeyedAnimTable) == 8);
