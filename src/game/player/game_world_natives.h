// The game-base natives that drive the game world: the global time scales and
// the players' scale requests, reverb, screen colour blends, the enemy AI
// switch, the kill of tracked instances and the debug-draw calls (which draw
// nothing in this build). Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// (row, registered native) pairs: NsGameBase rows 1-3, 26, 27, 30-33, 35 and
// 37-46.
const std::vector<std::pair<uint32_t, uint32_t>>& GameWorldNatives();

}  // namespace qel

// Adds the rows to the game-base class; call before the script manager is made.
void PLAYER_RegisterGameBaseNatives();
