// Moving a unit's navigation resources when the unit is relocated. Least form
// of the navigation adapter's part: no navigation data loads yet, so the move
// is done by whoever installed a mover (the path-finding kit once it holds
// unit data, or a test). Main thread only.
#pragma once
#include <cstdint>

class ResolveObject;

// Moves the navigation resources of the unit whose resource file is
// `resources` by `offset` {x, y, z}.
using NavUnitMover = void (*)(ResolveObject* resources, int32_t unitId, const float offset[3]);
// Installs the mover; null: relocations move no navigation data.
void NAV_SetUnitMover(NavUnitMover mover);
// The navigation adapter's relocation of one unit; a zero offset or a unit
// without resources moves nothing.
void NAV_RelocateUnit(ResolveObject* resources, int32_t unitId, const float offset[3]);
