// A probe over the navigation mesh from a point: how far along a direction
// the walkable areas carry. Least form until the melee states' own probe is
// built: the probe finds the area closest to the start on the layer and
// covers the whole way when the end point lies on an area reachable from
// it (within the off-area limit), else none of it.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "platform/nav/nav_kit.h"

struct NavProbeResult {
    qel::Vector3 point;      // where the probe stopped
    float distance = 0.0f;   // how far it came
};

bool NavProbeFromPosition(NavProbeResult& out, const qel::Vector3& position, const qel::Vector3& direction,
                          const qel::Vector3& normal, float length, int32_t layer, const NavSearchParams& filter,
                          float offAreaLimit, float linkAngleDegrees);
