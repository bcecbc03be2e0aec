// Probes over the navigation mesh: how far along a direction the walkable
// areas carry from an area, or from the area closest to a point. Main thread
// only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/vector.h"
#include "platform/nav/nav_kit.h"

struct NavProbeResult {
    qel::Vector3 point;        // where the probe stopped
    AreaHandle area;           // the area it stopped in
    int32_t reachedLink = 0;   // it went on through a link
    int32_t stopEdge = -1;     // the edge it stopped at, -1 when it ran its length
    float remaining = 0.0f;    // the part of its length it did not cover
    float distance = 0.0f;     // the part it covered
    uint8_t linkWalk = 0;      // it may go on through links
    NavLinkHandle link = 0;    // the link it stopped on, 0 none
};

// From `start` projected onto `area` (it must lie within `offAreaLimit` of
// it across `normal`), the kit's probe along `direction` for `distance`.
// False when the start is not over the area or the probe ends in no area.
// The probe may go on through links when |linkAngleDeg| is below 180: a
// probe that stopped on a link then answers NavProbeThroughLinks; one that
// holds no link keeps the area probe's answer (our mesh probe stops at area
// edges, so it rarely holds one).
bool NavProbeFromArea(NavProbeResult& out, const qel::Vector3& start, const qel::Vector3& direction,
                      const qel::Vector3& normal, float distance, const AreaHandle& area, const NavSearchParams& filter,
                      float offAreaLimit, float linkAngleDeg);
// The same from the area of `layer` closest to `position` (through `filter`);
// false when the layer has none.
bool NavProbeFromPosition(NavProbeResult& out, const qel::Vector3& position, const qel::Vector3& direction,
                          const qel::Vector3& normal, float length, int32_t layer, const NavSearchParams& filter,
                          float offAreaLimit, float linkAngleDeg);
// A probe that stopped on a link goes on over it while the surfaces it
// crosses bend by less than `angle` (radians) from `normal`. Our links are
// one straight part whose surface is the link end's area: when that bends
// by `angle` or more there is no plain part before it, so the probe ends in
// `area` and fails; otherwise it passes (true). False without a link.
bool NavProbeThroughLinks(NavProbeResult& result, const AreaHandle& area, const qel::Vector3& start,
                          const qel::Vector3& normal, float angle);
