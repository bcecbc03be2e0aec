/*
 * Replaces the places where a route changes surface with entry and exit points, and moves route
 * points away from area walls. Corners are found in the input route, placed along its segments,
 * and then written with the remaining points into a second buffer, leaving the input unchanged.
 * The wall push is a separate pass that edits one buffer in place, from the last point to the
 * first. Both passes finish by recomputing segment lengths, which depend on the point positions.
 * Corner records sit in a static array during insertion, so that step cannot be re-entered.
 */
#include "ai/route_corners.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_nav_probe.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// These cosines are compared with dot products of unit vectors, so a smaller dot product means a
// wider angle.
const float kCos50 = std::cos(50.0f * kPi / 180.0f);
const float kCos30 = std::cos(30.0f * kPi / 180.0f);
const float kCos15 = std::cos(15.0f * kPi / 180.0f);
// The plane test lifts the far centre this far off its surface.
constexpr float kPlaneLift = 31.605f;
// Below this the offset from a wall gives no direction of its own.
constexpr float kWallContact = 5.0f;
constexpr float kNarrowProbeScale = 1.2f;
constexpr float kNarrowOffArea = 94.815f;
constexpr float kNarrowLinkDegrees = 30.0f;
// When neither probe holds, the push ends at this share of the centre's distance from the wall,
// short of the centre.
constexpr float kNarrowLimit = 0.95f;

bool IsPassageKind(uint8_t kind) { return kind >= 5 && kind <= 19; }

qel::Vector3 V3(const float p[3]) { return qel::Vector3(p[0], p[1], p[2], 0.0f); }

// A zero vector comes back as zero. Its dot product with any direction is 0, which the angle tests
// below read as 90 degrees.
qel::Vector3 Unit(qel::Vector3 v) {
    v.w = 0.0f;
    if (qel::Vector3IsZero(v)) return qel::Vector3();
    qel::Vector3Normalize(v);
    return v;
}

qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    qel::Vector3 out;
    qel::Vector3Cross(out, a, b);
    out.w = 0.0f;
    return out;
}

// `axis` must have unit length, or the wrong amount is removed. Example: (3, 4, 0) along (1, 0, 0)
// leaves (0, 4, 0).
qel::Vector3 RemoveAlong(const qel::Vector3& v, const qel::Vector3& axis) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(axis, qel::Vector3Dot(v, axis)));
}

// Reads a float at a byte offset into the object data; memcpy avoids alignment and aliasing
// trouble. Without a record the value is 0.
float ObjectFloat(const Instance* instance, size_t offset) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr) return 0.0f;
    float value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(data) + offset, sizeof value);
    return value;
}

// The surface normal on one side of point i: the stored normal, or for a
// passage-kind point the one the bend itself gives (the bend's normal
// crossed with the side's segment).
qel::Vector3 SideNormal(const RoutePointBuffer& in, int32_t i, bool outgoing) {
    // Example: a route going (1, 0, 0) and then (0, 0, 1) has the bend normal (0, -1, 0). The
    // incoming side gives (0, 0, 1), the floor's up, and the outgoing side (-1, 0, 0), the wall's
    // face. A straight run has a zero bend and falls through to the stored normals.
    if (IsPassageKind(in.kinds[i]) && i > 0 && i + 1 < in.count) {
        const qel::Vector3 a = qel::Vector3DiffXYZ(in.points[i], in.points[i - 1]);
        const qel::Vector3 b = qel::Vector3DiffXYZ(in.points[i + 1], in.points[i]);
        const qel::Vector3 bend = Cross(a, b);
        const qel::Vector3 side = Unit(Cross(bend, outgoing ? b : a));
        if (!qel::Vector3IsZero(side)) return side;
    }
    // The incoming segment belongs to the previous point's surface, so `i` must be at least 1 for
    // that side.
    return outgoing ? in.normals[i] : in.normals[i - 1];
}

// The offset of p from the line through a along dir, with its parts along
// the line and along the normal removed.
qel::Vector3 WallOffset(const qel::Vector3& p, const qel::Vector3& a, const qel::Vector3& dir,
                        const qel::Vector3& normal) {
    return RemoveAlong(RemoveAlong(qel::Vector3DiffXYZ(p, a), dir), normal);
}

// A push along `direction` from `from` stays on the mesh for the whole
// probe length.
bool ProbeHolds(const AreaHandle& area, const qel::Vector3& from, const qel::Vector3& direction,
                const qel::Vector3& normal, float distance) {
    NavProbeResult result;
    if (!NavProbeFromArea(result, from, direction, normal, distance, area, NavSearchParams{}, kNarrowOffArea,
                          kNarrowLinkDegrees))
        return false;
    // Any early stop counts as failure: a link reached, an edge that stopped the probe, or no
    // valid final area.
    return result.area.IsValid() && result.reachedLink == 0 && result.stopEdge == -1;
}

}  // namespace

// Without object data all four distances are 0, which leaves entry and exit points on the corner
// itself.
RouteCornerDistances ENEMY_GetCornerDistances(const Instance* instance) {
    RouteCornerDistances d;
    d.planeEntry = ObjectFloat(instance, 60);
    d.planeExit = ObjectFloat(instance, 64);
    d.otherEntry = ObjectFloat(instance, 68) + ObjectFloat(instance, 76);
    d.otherExit = ObjectFloat(instance, 72) + ObjectFloat(instance, 80);
    return d;
}

float ENEMY_GetWallClearance(const Instance* instance) { return ObjectFloat(instance, 96); }

// The raised end lies on the normal's side of b, so a crossing means a's centre lies behind b's
// plane. Example: b is a floor at height 0 with its normal up. A centre of a at height -50 crosses
// and gives false; one at height 50 gives true.
bool CornerPlaneTest(const AreaHandle& a, const AreaHandle& b) {
    float ca[3], cb[3], nb[3];
    if (!a.IsValid() || !b.IsValid() || !NAVKIT_AreaCentre(a.Area(), ca) || !NAVKIT_AreaCentre(b.Area(), cb) ||
        !NAVKIT_AreaNormal(b.Area(), nb))
        return true;
    const qel::Vector3 normal = V3(nb);
    const qel::Vector3 end = qel::Vector3SumXYZ(V3(cb), qel::Vector3ScaledXYZ(normal, kPlaneLift));
    qel::Vector3 crossing;
    return !SegmentPlaneIntersection(crossing, V3(ca), end, normal, qel::Vector3Dot(normal, V3(cb)));
}

// SetupCorner passes the later route point as `j`, so the difference runs in the direction of
// travel and can be compared with a segment taken the same way.
bool IsStraightContinuation(const RoutePointBuffer& in, int32_t j, int32_t k, const qel::Vector3& direction) {
    if (j < 0 || k < 0 || j >= in.count || k >= in.count) return false;
    if (qel::Vector3Dot(Unit(in.normals[j]), Unit(in.normals[k])) < kCos50) return false;
    const qel::Vector3 d = Unit(qel::Vector3DiffXYZ(in.points[j], in.points[k]));
    if (qel::Vector3IsZero(d)) return true;
    return qel::Vector3Dot(d, Unit(direction)) >= kCos30;
}

void SetupCorner(RouteCorner& corner, const RoutePointBuffer& in, int32_t i) {
    const int32_t last = in.count - 1;
    corner.cornerIndex = i;
    corner.entryIndex = std::max(i - 1, 0);
    corner.exitIndex = std::min(i + 1, last);
    const qel::Vector3 incoming = qel::Vector3DiffXYZ(in.points[i], in.points[corner.entryIndex]);
    const qel::Vector3 outgoing = qel::Vector3DiffXYZ(in.points[corner.exitIndex], in.points[i]);
    corner.windowStart = corner.entryIndex;
    // The direction is compared with the corner's own segment at each step, so a slow curve cannot
    // add up to more than 30 degrees. Normals are compared between neighbours only.
    while (corner.windowStart > 0 &&
           IsStraightContinuation(in, corner.windowStart, corner.windowStart - 1, incoming))
        --corner.windowStart;
    corner.windowEnd = corner.exitIndex;
    while (corner.windowEnd < last && IsStraightContinuation(in, corner.windowEnd + 1, corner.windowEnd, outgoing))
        ++corner.windowEnd;
    corner.cornerPoint = in.points[i];
    // A starting value; PlaceCorner moves both points outward along the route.
    corner.entryPoint = corner.exitPoint = in.points[i];
    corner.areaBefore = in.areas[corner.entryIndex];
    corner.areaAfter = in.areas[i];
}

// Corners come out in ascending index order, which the chaining test and the rebuild rely on. The
// scan starts at 1 because a corner needs a point before it, and it stops quietly once `capacity`
// is reached.
int32_t EnemyRouting::FindCorners(RouteCorner* corners, int32_t capacity, const RoutePointBuffer& in) {
    int32_t found = 0;
    for (int32_t i = 1; i < in.count && found < capacity; ++i) {
        const uint8_t kind = in.kinds[i];
        const uint8_t next = i + 1 < in.count ? in.kinds[i + 1] : kRoutePointPlain;
        if (RoutePointIsLink(kind) || RoutePointIsLink(next)) continue;
        // In a run of passage points only the last can become a corner.
        if (IsPassageKind(kind) && IsPassageKind(next)) continue;
        const qel::Vector3 inNormal = Unit(SideNormal(in, i, false));
        const qel::Vector3 outNormal = Unit(SideNormal(in, i, true));
        // The absolute value makes opposed normals count as parallel: corners are angles between
        // 50 and 130 degrees, while a flip of 180 degrees gives 1 and is passed over.
        if (!(std::fabs(qel::Vector3Dot(inNormal, outNormal)) < kCos50)) continue;
        RouteCorner& corner = corners[found++];
        corner = RouteCorner{};
        corner.planeTest = CornerPlaneTest(in.areas[i - 1], in.areas[i]) ? 1 : 0;
        SetupCorner(corner, in, i);
    }
    return found;
}

// The ratio uses the full length even when the limit is halved. Example: points 100 apart,
// distance 80, halved: the limit is 50, the result is the midpoint and `reached` is true. A
// distance equal to the limit does not set `reached`.
qel::Vector3 ClampStep(const qel::Vector3& from, const qel::Vector3& to, float distance, bool halve,
                             bool* reached) {
    const qel::Vector3 d = qel::Vector3DiffXYZ(to, from);
    float length = qel::Vector3Length(d);
    const float full = length;
    if (halve) length *= 0.5f;
    if (reached != nullptr) *reached = distance > length;
    const float moved = std::min(distance, length);
    if (!(full > 0.0f)) return from;
    return qel::Vector3SumXYZ(from, qel::Vector3ScaledXYZ(d, moved / full));
}

// Walks away from the corner until an input point is at least the wanted distance off or the
// window ends, then steps from the corner straight toward that point. Example: with points 40 and
// 90 before the corner and an entry of 60, the nearer is passed and the entry point lies 60 along
// the line to the farther. Beside a chained corner there is no walk, and the step covers at most
// half the shared segment, so the two corners' points cannot cross.
void EnemyRouting::PlaceCorner(RouteCorner& c, const RoutePointBuffer& in, float entry, float exit,
                               bool chainedBefore, bool chainedAfter) {
    const int32_t last = in.count - 1;
    const qel::Vector3& p = c.cornerPoint;
    // The entry side.
    if (c.cornerIndex == 0) {
        c.entryPoint = p;
        c.entryReached = 1;
    } else {
        int32_t at = c.cornerIndex - 1;
        if (!chainedBefore)
            while (at > c.windowStart && qel::Vector3Distance(in.points[at], p) < entry) --at;
        bool reached = false;
        c.entryPoint = ClampStep(p, in.points[at], entry, chainedBefore, &reached);
        // An entry point that lands on an input point takes its place: the index steps back so
        // that the rebuild does not copy that point too. At the window's start the index stays.
        if (qel::Vector3Equal(c.entryPoint, in.points[at]) && at > c.windowStart) --at;
        c.entryIndex = at;
        c.entryReached = reached ? 1 : 0;
    }
    // The exit side.
    if (c.cornerIndex == last) {
        c.exitPoint = p;
        // One past the end, so the rebuild copies nothing after this corner.
        c.exitIndex = last + 1;
    } else {
        int32_t at = c.cornerIndex + 1;
        if (!chainedAfter)
            while (at < c.windowEnd && qel::Vector3Distance(in.points[at], p) < exit) ++at;
        c.exitPoint = ClampStep(p, in.points[at], exit, chainedAfter, nullptr);
        if (qel::Vector3Equal(c.exitPoint, in.points[at]) && at < c.windowEnd) ++at;
        c.exitIndex = at;
    }
}

void EnemyRouting::PlaceCornerPoints(RouteCorner* corners, int32_t count, const RoutePointBuffer& in,
                                     const RouteCornerDistances& distances) {
    for (int32_t n = 0; n < count; ++n) {
        RouteCorner& c = corners[n];
        // Corners are chained when their indices are consecutive, which means that they share one
        // input segment.
        const bool before = n > 0 && c.cornerIndex == corners[n - 1].cornerIndex + 1;
        const bool after = n + 1 < count && corners[n + 1].cornerIndex == c.cornerIndex + 1;
        c.chained = after ? 1 : 0;
        const float entry = c.planeTest != 0 ? distances.planeEntry : distances.otherEntry;
        const float exit = c.planeTest != 0 ? distances.planeExit : distances.otherExit;
        PlaceCorner(c, in, entry, exit, before, after);
    }
}

// `resume` is the next input index to copy. Example: six points with one corner at 3, entry index
// 2 and exit index 4 give points 0, 1, 2, the entry, the exit, 4 and 5; point 3 is dropped. On
// false, `out` holds a partial route.
bool EnemyRouting::RebuildWithCorners(RoutePointBuffer& out, const RoutePointBuffer& in, const RouteCorner* corners,
                              int32_t count) {
    out.ReleaseHandles();
    out.count = 0;
    int32_t resume = 0;
    auto copy = [&](int32_t i) { return out.Append(in.points[i], in.normals[i], in.areas[i], in.kinds[i], in.links[i]); };
    for (int32_t n = 0; n < count; ++n) {
        const RouteCorner& c = corners[n];
        for (int32_t i = resume; i <= c.entryIndex && i < in.count; ++i)
            if (!copy(i)) return false;
        // Taking the larger value keeps the copy from going back over input that an earlier corner
        // has already consumed.
        resume = std::max(resume, c.entryIndex + 1);
        qel::Vector3 before, after;
        c.areaBefore.GetNormal(before);
        c.areaAfter.GetNormal(after);
        const uint8_t kind = c.planeTest != 0 ? kRoutePointCornerWalk : kRoutePointCornerJump;
        if (!out.Append(c.entryPoint, before, c.areaBefore, kind, 0)) return false;
        // A chained corner writes no exit point: the next corner's entry point, on the same
        // segment, follows directly.
        if (c.chained == 0) {
            // The exit takes the kind and link of the input point that led
            // out of the corner (none past the end).
            const int32_t from = c.exitIndex - 1;
            // Example: with the corner at 4 and an exit index of 7, kind and link come from point
            // 6. With an exit index of 5 the source would be the corner itself, so the exit point
            // is plain.
            const bool inside = from > c.cornerIndex && from < in.count;
            if (!out.Append(c.exitPoint, after, c.areaAfter, inside ? in.kinds[from] : kRoutePointPlain,
                            inside ? in.links[from] : 0))
                return false;
        }
        resume = std::max(resume, c.exitIndex);
    }
    for (int32_t i = resume; i < in.count; ++i)
        if (!copy(i)) return false;
    out.ComputeSegments();
    return true;
}

// False means either no corner, with `out` untouched, or a failed rebuild, with `out` partly
// filled. BuildFromRoute answers both by copying its refined input instead.
bool EnemyRouting::InsertSpecialPoints(RoutePointBuffer& out, const RoutePointBuffer& in, int32_t maxPoints,
                               const RouteCornerDistances& distances) {
    static RouteCorner s_corners[RoutePointBuffer::kCapacity];
    const int32_t count = FindCorners(s_corners, RoutePointBuffer::kCapacity, in);
    if (count == 0) return false;
    PlaceCornerPoints(s_corners, count, in, distances);
    const bool built = RebuildWithCorners(out, in, s_corners, count);
    if (out.count > maxPoints) out.count = maxPoints;
    // The records hold area handles; resetting them keeps the static array from holding those
    // between calls.
    for (int32_t n = 0; n < count; ++n) s_corners[n] = RouteCorner{};
    return built;
}

// Returns the point unchanged when the area is invalid, has fewer than three edges or has its
// centre exactly at the point.
qel::Vector3 PushPointFromWalls(const AreaHandle& area, const qel::Vector3& point, float clearance) {
    if (!area.IsValid()) return point;
    const NavAreaRef ref = area.Area();
    const int32_t edges = NAVKIT_AreaEdgeCount(ref);
    float c3[3], n3[3];
    if (edges < 3 || !NAVKIT_AreaCentre(ref, c3) || !NAVKIT_AreaNormal(ref, n3)) return point;
    const qel::Vector3 centre = V3(c3), normal = Unit(V3(n3));
    // 1: the vertex nearest the point among those that bend by more than
    // 15 degrees, else the last.
    int32_t vertex = edges - 1;
    float best = 3.4028235e38f;
    for (int32_t v = 0; v < edges; ++v) {
        // Edge v starts at vertex v, so the edge before it arrives there. The index wraps: in a
        // four-sided area vertex 0 uses edges 3 and 0.
        float a0[3], a1[3], b0[3], b1[3];
        NAVKIT_AreaEdge(ref, (v + edges - 1) % edges, a0, a1, nullptr);
        NAVKIT_AreaEdge(ref, v, b0, b1, nullptr);
        const qel::Vector3 arriving = Unit(qel::Vector3DiffXYZ(V3(a1), V3(a0)));
        const qel::Vector3 leaving = Unit(qel::Vector3DiffXYZ(V3(b1), V3(b0)));
        // Nearly collinear edges form one wall. Picking the vertex between them would spend both
        // pushes on that wall and miss the one around the real bend.
        if (!(qel::Vector3Dot(arriving, leaving) < kCos15)) continue;
        const float d = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(V3(b0), point));
        if (d < best) {
            best = d;
            vertex = v;
        }
    }
    // 2
    if (qel::Vector3Equal(centre, point)) return point;
    qel::Vector3 p = point;
    // 3: the edge arriving at the vertex, then the one leaving it.
    for (const int32_t edge : {(vertex + edges - 1) % edges, vertex}) {
        float s[3], e[3];
        NavAreaRef across;
        if (!NAVKIT_AreaEdge(ref, edge, s, e, &across)) continue;
        float an[3];
        // An edge shared with an area of similar tilt is open floor, not a wall.
        if (across.IsSet() && NAVKIT_AreaNormal(across, an) && qel::Vector3Dot(Unit(V3(an)), normal) >= kCos30)
            continue;
        const qel::Vector3 start = V3(s);
        const qel::Vector3 dir = Unit(qel::Vector3DiffXYZ(V3(e), start));
        const qel::Vector3 offset = WallOffset(p, start, dir, normal);
        const float d = qel::Vector3Length(offset);
        if (!(d < clearance)) continue;
        // a: away from the wall, toward the centre's side.
        qel::Vector3 X = qel::Vector3IsZero(offset) || d <= kWallContact ? Unit(Cross(dir, normal)) : Unit(offset);
        // Cross gives either side depending on the edge's winding; the centre decides which one
        // points inward.
        if (qel::Vector3Dot(X, qel::Vector3DiffXYZ(centre, start)) < 0.0f) X = qel::Vector3ScaledXYZ(X, -1.0f);
        // b
        float W = clearance - d;
        // c: a narrow area: the push is checked on the mesh.
        const float centreDistance = qel::Vector3Length(WallOffset(centre, start, dir, normal));
        // Here even the centre is closer to the wall than the clearance, so a full push could
        // carry the point beyond it toward the opposite side.
        if (centreDistance < clearance) {
            const float reach = clearance * kNarrowProbeScale;
            // The probe starts 15 percent of the way to the centre, since the point itself may lie
            // right on the wall.
            const qel::Vector3 from =
                qel::Vector3SumXYZ(qel::Vector3ScaledXYZ(p, 0.85f), qel::Vector3ScaledXYZ(centre, 0.15f));
            if (!ProbeHolds(area, from, X, normal, reach)) {
                const qel::Vector3 back = qel::Vector3ScaledXYZ(X, -1.0f);
                if (ProbeHolds(area, centre, back, normal, reach)) {
                    X = back;
                } else {
                    // Example: clearance 50, centre 40 from the wall, point 10 from it: the push
                    // is 0.95 * 40 - 10 = 28 instead of 40. A point already past that limit is not
                    // moved.
                    W = std::max(0.0f, kNarrowLimit * centreDistance - d);
                }
            }
        }
        // d
        p = qel::Vector3SumXYZ(p, qel::Vector3ScaledXYZ(X, W));
    }
    return p;
}

// Going backwards, each point first takes over the shift of the point after it, then gets its own
// push, so neighbours move together and the route keeps its shape. Example: if the last point
// moved by 10 along x, the one before starts 10 along x too. A link point passes no shift on to
// the points before it.
void EnemyRouting::PushFromWalls(RoutePointBuffer& buffer, float clearance) {
    qel::Vector3 correction;
    for (int32_t i = buffer.count - 1; i >= 0; --i) {
        const qel::Vector3 original = buffer.points[i];
        const qel::Vector3 moved = qel::Vector3SumXYZ(original, correction);
        buffer.points[i] = PushPointFromWalls(buffer.areas[i], moved, clearance);
        buffer.points[i].w = 0.0f;
        correction = RoutePointIsLink(buffer.kinds[i]) ? qel::Vector3()
                                                       : qel::Vector3DiffXYZ(buffer.points[i], original);
    }
    buffer.ComputeSegments();
}
