#include "game/player/global_player_block.h"

namespace {
GlobalPlayerBlock* s_block = nullptr;
TrackedObjectTable* s_tracked = nullptr;
}  // namespace

void GlobalPlayerBlock::Reset() {
    for (uint32_t& w : words) w = 0;
}

GlobalPlayerBlock*& PLAYER_GlobalBlock() { return s_block; }
TrackedObjectTable*& PLAYER_TrackedObjectTable() { return s_tracked; }
