// The natives every game-level script object has through NsGameBase that need
// nothing above the script machine: the globals object, the global byte
// variables, the script flag and the debug colour. The time scales, reverb,
// the enemy AI switch, screen colour blends, the debug-draw calls and the
// camera requests are added by their owners' libraries. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// (row, registered native) pairs of the game-base natives built here.
const std::vector<std::pair<uint32_t, uint32_t>>& GameBaseNatives();

// What native 25 (LoadAdjacentUnits) calls: the streaming code's load of the
// units adjacent to the current stream unit, installed by the game at start
// (the streaming library sits above the script library). None: nothing.
void SetScriptLoadAdjacentUnitsHook(void (*hook)());

}  // namespace qel
