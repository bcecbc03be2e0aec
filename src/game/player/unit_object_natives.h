// The natives of a stream unit's script object (NsUnit): its data and
// reference, fog, markup switches, the players' target points, keyed objects,
// the unit flag and float, and the kill of every enemy. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// NsUnit natives by row (0-3, 10-15, 19, 20).
const std::vector<std::pair<uint32_t, uint32_t>>& UnitObjectNatives();

}  // namespace qel

// Adds the rows to the unit class; call before the script manager is made.
void PLAYER_RegisterUnitNatives();
