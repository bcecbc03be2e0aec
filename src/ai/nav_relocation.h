// Moving a unit's navigation data with the unit. Main thread only.
#pragma once
#include <cstdint>

class ResolveObject;

// The relocation of the unit whose resource file is `resources` (and of its
// overlays) by `offset` {x, y, z}: the images the kit holds for them move,
// and the links on their graphs with them. A zero offset, or a unit whose
// data the kit does not hold yet, moves nothing.
void NAV_RelocateUnit(ResolveObject* resources, int32_t unitId, const float offset[3]);
