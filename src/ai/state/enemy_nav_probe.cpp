#include "ai/state/enemy_nav_probe.h"

bool NavProbeFromPosition(NavProbeResult& out, const qel::Vector3& position, const qel::Vector3& direction,
                          const qel::Vector3&, float length, int32_t layer, const NavSearchParams& filter,
                          float offAreaLimit, float) {
    out.point = position;
    out.distance = 0.0f;
    const float from[3] = {position.x, position.y, position.z};
    NavAreaRef start;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, from, filter, start, closest)) return false;
    const float d = qel::Vector3Length(direction);
    if (!(d > 0.0f) || !(length >= 0.0f)) return false;
    const qel::Vector3 end = position + direction * (length / d);
    const float to[3] = {end.x, end.y, end.z};
    NavAreaRef reached;
    if (NAVKIT_ReachableAreas(start, to, offAreaLimit, filter, &reached, 1) <= 0) return false;
    out.point = end;
    out.distance = length;
    return true;
}
