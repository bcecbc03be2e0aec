#include "game/player/global_player_block.h"

#include <cstring>

namespace {
GlobalPlayerBlock* s_block = nullptr;
TrackedObjectTable* s_tracked = nullptr;
}  // namespace

void GlobalPlayerBlock::Reset() {
    words[0] = 0;
    words[6] = 0;
    for (int32_t i = kPairWords; i < kPairs * kPairWords; ++i) words[i] = 0;
    for (int32_t i = 0; i < 4; ++i) defaultVector[i] = kGlobalPlayerBlockDefault[i];
    // The first two 16-byte entries are cleared and copied forward across
    // the table, so every word ends zero.
    std::memset(table, 0, 32);
    for (int32_t i = 8; i < kTableWords; ++i) table[i] = table[i - 8];
}

void TrackedObjectTable::Remove(const Instance* instance) {
    if (instance == nullptr) return;
    for (int32_t i = 0; i < 20; ++i) {
        if (handles[i].Get() != instance) continue;
        handles[i].Set(nullptr);
        values[i][0] = values[i][1] = 0;
    }
}

GlobalPlayerBlock*& PLAYER_GlobalBlock() { return s_block; }
TrackedObjectTable*& PLAYER_TrackedObjectTable() { return s_tracked; }
