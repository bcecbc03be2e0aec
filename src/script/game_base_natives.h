// The natives every game-level script object has through NsGameBase: the
// globals object, the global time scales and byte variables, reverb, the enemy
// AI switch, screen colour blends and the debug-draw calls (which draw nothing
// in this build). Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// (row, registered native) pairs of the game-base natives.
const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseNatives();
// Natives 47-63 (the per-player camera requests), which GameBaseNatives
// includes.
const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseCameraNatives();

// What native 25 (LoadAdjacentUnits) calls: the streaming code's load of the
// units adjacent to the current stream unit, installed by the game at start
// (the streaming library sits above the script library). None: nothing.
void SetScriptLoadAdjacentUnitsHook(void (*hook)());

}  // namespace qel
