// The block of player state shared by both players for the world's life, and
// the table of objects the player code tracks. The gameplay services create
// and free them; the player set-up resets the block.
#pragma once
#include <cstdint>

#include "instance/instance_handle.h"

struct GlobalPlayerBlock {
    // Seven value pairs of two 16-byte rows each (8 words a pair); the scripts
    // load words 0-13 from a player's data.
    static constexpr int32_t kPairs = 7;
    static constexpr int32_t kPairWords = 8;
    static constexpr int32_t kTableWords = 668;
    uint32_t words[kPairs * kPairWords] = {};
    float defaultVector[4] = {};
    uint32_t table[kTableWords] = {};
    uint32_t extra[5] = {};   // cleared when the block is made
    uint8_t flag = 0;         // set by scripts
    // Clears words 0 and 6 and pairs 1-6, sets the default vector and leaves
    // the table zero.
    void Reset();
};
// The default vector a reset gives the block: the three default tuning
// values and the scale.
inline constexpr float kGlobalPlayerBlockDefault[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The block (null before the gameplay services made it).
GlobalPlayerBlock*& PLAYER_GlobalBlock();

struct TrackedObjectTable {
    qel::InstanceHandle handles[20];
    int32_t values[20][2] = {};

    // Every entry naming the instance becomes empty (its values 0); null or
    // an untracked instance changes nothing.
    void Remove(const Instance* instance);
};
TrackedObjectTable*& PLAYER_TrackedObjectTable();
