// NsGameBase natives 47-64: per-player camera requests (64: the first
// player's game camera, while current, lets go of its placed focus points).
// Player i's requests go to player i's own camera manager; an index without
// a player does nothing and gives 0, false or an empty camera value (the
// camera word 0).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseCameraNatives();

}  // namespace qel

// Adds the camera rows to the game-base class and the camera value types'
// classes; call before the script manager is made.
void CAMERA_RegisterScriptNatives();
