/*
 * Measures how far a straight walk over the navigation mesh gets. NavProbeFromPosition finds a
 * start area and passes it to NavProbeFromArea, which projects the start, runs the kit's probe and
 * may let NavProbeThroughLinks decide the answer. They share the caller's NavProbeResult, which is
 * input as well as output: the link and linkWalk it already holds steer the probe.
 */
#include "ai/state/enemy_nav_probe.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

qel::Vector3 ToVector(const float p[3]) { return qel::Vector3(p[0], p[1], p[2], 0.0f); }

}  // namespace

bool NavProbeFromArea(NavProbeResult& out, const qel::Vector3& start, const qel::Vector3& direction,
                      const qel::Vector3& normal, float distance, const AreaHandle& area, const NavSearchParams& filter,
                      float offAreaLimit, float linkAngleDeg) {
    // A failed probe leaves the point at the start with no distance covered, but the area keeps
    // its earlier value.
    out.point = start;
    out.stopEdge = -1;
    out.remaining = 0.0f;
    out.distance = 0.0f;
    const NavAreaRef ref = area.Area();
    const float from[3] = {start.x, start.y, start.z};
    float projected[3];
    if (!NAVKIT_ClosestPointInArea(ref, from, projected)) return false;
    // Only the offset across the normal counts: a start above or below the
    // area lies over it.
    qel::Vector3 offset = ToVector(projected) - start;
    // This removes the part along the normal, which must have unit length. With normal (0, 0, 1),
    // an offset of (3, 0, 50) becomes (3, 0, 0) and passes a limit of 4.
    offset = offset - normal * qel::Vector3Dot(offset, normal);
    if (!(qel::Vector3LengthSquared(offset) < offAreaLimit * offAreaLimit)) return false;
    const float angle = std::fabs(linkAngleDeg * kPi / 180.0f);
    // Remembers whether this call switches link walking on, so that the cleanup below leaves alone
    // a setting the caller made.
    const bool setHere = angle < kPi && out.linkWalk == 0;
    if (angle < kPi) out.linkWalk = 1;
    const float along[3] = {direction.x, direction.y, direction.z};
    NavProbeHit hit;
    const bool probed = NAVKIT_ProbeArea(ref, projected, along, distance, filter, hit);
    bool answer = probed && hit.area.IsSet();
    if (answer) {
        out.point = ToVector(hit.point);
        out.area = AreaHandle(hit.area);
        out.stopEdge = hit.stopEdge;
        out.remaining = hit.remaining;
        // A probe of 100 with 30 remaining covered 70.
        out.distance = distance - hit.remaining;
        if (out.linkWalk != 0 && out.link != 0)
            answer = NavProbeThroughLinks(out, area, ToVector(projected), normal, angle);
    }
    if (setHere) {
        out.link = 0;
        out.linkWalk = 0;
    }
    return answer;
}

bool NavProbeThroughLinks(NavProbeResult& result, const AreaHandle& area, const qel::Vector3& start,
                          const qel::Vector3& normal, float angle) {
    (void)start;
    if (result.link == 0 || !NAVKIT_LinkExists(result.link)) return false;
    float from[3], to[3];
    if (!NAVKIT_LinkPoints(result.link, from, to)) return false;
    // The link's one part lies on the surface of the area at its end.
    const int32_t layer = area.IsValid() ? NAVKIT_AreaLayer(area.Area()) : 0;
    NavAreaRef endArea;
    float closest[3], n[3];
    qel::Vector3 partNormal = normal;
    // The search uses default parameters, not the caller's filter. If either lookup fails, the
    // part keeps the caller's normal and so shows no bend.
    if (NAVKIT_ClosestArea(layer, to, NavSearchParams{}, endArea, closest) && NAVKIT_AreaNormal(endArea, n))
        partNormal = ToVector(n);
    const float a = qel::Vector3Length(normal), b = qel::Vector3Length(partNormal);
    // A normal without length gives a cosine of 1, which counts as flat and avoids dividing by
    // zero.
    const float c = a > 0.0f && b > 0.0f ? qel::Vector3Dot(normal, partNormal) / (a * b) : 1.0f;
    // Rounding can push the cosine just past 1, where acos gives no number and the comparison
    // below would let the link pass. A surface tilted 45 degrees bends by 0.785, which fails a 30
    // degree limit (0.524) and passes a 60 degree one (1.047).
    const float bend = std::acos(std::clamp(c, -1.0f, 1.0f));
    if (bend >= angle) {
        result.area = area;
        return false;
    }
    return true;
}

bool NavProbeFromPosition(NavProbeResult& out, const qel::Vector3& position, const qel::Vector3& direction,
                          const qel::Vector3& normal, float length, int32_t layer, const NavSearchParams& filter,
                          float offAreaLimit, float linkAngleDeg) {
    out.point = position;
    out.distance = 0.0f;
    const float from[3] = {position.x, position.y, position.z};
    NavAreaRef start;
    float closest[3];
    if (!NAVKIT_ClosestArea(layer, from, filter, start, closest)) return false;
    // The original position is passed on, not the closest point, so an area found too far to the
    // side is still refused by offAreaLimit.
    return NavProbeFromArea(out, position, direction, normal, length, AreaHandle(start), filter, offAreaLimit,
                            linkAngleDeg);
}
