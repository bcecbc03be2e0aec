// The block of player state shared by both players for the world's life, and
// the table of objects the player code tracks. Least forms: the gameplay
// services create, reset and free them; the player code fills them.
#pragma once
#include <cstdint>

#include "instance/instance_handle.h"

struct GlobalPlayerBlock {
    // Words 0-13 are the 7 pairs the scripts load from a player's data.
    static constexpr int32_t kPairs = 7;
    uint32_t words[64] = {};
    uint32_t extra[5] = {};   // cleared after Reset
    uint8_t flag = 0;         // set by scripts
    void Reset();
};
// The block (null before the gameplay services made it).
GlobalPlayerBlock*& PLAYER_GlobalBlock();

struct TrackedObjectTable {
    qel::InstanceHandle handles[20];
    int32_t values[20][2] = {};
};
TrackedObjectTable*& PLAYER_TrackedObjectTable();
