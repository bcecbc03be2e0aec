// The player code's five weak-reference records (the UI screens read them
// too): each a weak reference with a small block of words and two floats,
// all empty before main. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/weak_ref.h"

struct PlayerWeakRecord {
    qel::WeakRef target;
    uint32_t words[4] = {};
    uint32_t word = 0;
    float values[2] = {};
};

constexpr int32_t kPlayerWeakRecordCount = 5;
// The record of an index; null outside 0..4.
PlayerWeakRecord* PLAYER_GetWeakRecord(int32_t index);

// Makes sure the weak-reference slot table exists (made with its 8192 slots
// only when missing); the records are built after it. Returns whether it had
// to make the table.
bool PLAYER_EnsureWeakRefTable();
