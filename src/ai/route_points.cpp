/*
 * Stores a route's points with their segment lengths and steers an enemy along them. A cursor must
 * be reset onto a buffer first; then Advance moves its indices and projection as the enemy moves,
 * and GetCarrot turns that state into the point to steer at. The carrot's reach is capped by the
 * stored lengths, so ComputeSegments has to run after points change. The remaining functions
 * handle turning and convert directions between enemy and world space.
 */
#include "ai/route_points.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Shorter segments get an inverse length of 0 instead of a huge number.
constexpr float kSegmentEpsilon = 1e-5f;
// Beyond this angle between the look-ahead segment and the carrot the
// target is not held (110 degrees).
constexpr float kHoldAngleLimit = 1.919862f;
// The target is held while the carrot is farther than this (squared 158.03).
constexpr float kHoldDistanceSquared = 24971.904f;
// The lateral gain is per this distance.
constexpr float kLateralUnit = 316.05f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The clamped projection of p onto [a, b]: the point and its t.
qel::Vector3 ProjectOnSegment(const qel::Vector3& p, const qel::Vector3& a, const qel::Vector3& b, float& t) {
    const qel::Vector3 ab = qel::Vector3DiffXYZ(b, a);
    const float len2 = qel::Vector3LengthSquared(ab);
    // A segment of zero length gives t = 0 and the point `a`, which avoids a division by zero.
    t = len2 > 0.0f ? Clamp01(qel::Vector3Dot(qel::Vector3DiffXYZ(p, a), ab) / len2) : 0.0f;
    return qel::Vector3SumXYZ(a, qel::Vector3ScaledXYZ(ab, t));
}

qel::Vector3 RemoveAlong(const qel::Vector3& v, const qel::Vector3& axis) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(axis, qel::Vector3Dot(v, axis)));
}

}  // namespace

// Entries from the last point on stay 0, because a segment needs a point after it.
void RoutePointBuffer::ComputeSegments() {
    for (int32_t i = 0; i < kCapacity; ++i) {
        segLen3D[i] = invLen3D[i] = segLen2D[i] = invLen2D[i] = 0.0f;
    }
    for (int32_t i = 0; i + 1 < count && i + 1 < kCapacity; ++i) {
        // Two link points in a row are the ends of a link, which is not walked, so its lengths
        // stay 0.
        if (RoutePointIsLink(kinds[i]) && RoutePointIsLink(kinds[i + 1])) continue;
        const qel::Vector3 d = qel::Vector3DiffXYZ(points[i + 1], points[i]);
        segLen3D[i] = qel::Vector3Length(d);
        segLen2D[i] = qel::Vector3LengthXY(d);
        invLen3D[i] = segLen3D[i] < kSegmentEpsilon ? 0.0f : 1.0f / segLen3D[i];
        invLen2D[i] = segLen2D[i] < kSegmentEpsilon ? 0.0f : 1.0f / segLen2D[i];
    }
}

void RouteCursor::Reset(const RoutePointBuffer* route) {
    buffer = route;
    nearest = target = lookAhead = 0;
    projected = route != nullptr && route->count > 0 ? route->points[0] : qel::Vector3();
    t = 0.0f;
}

// Both ends are clamped, so an index at or past the last point gives a zero vector; Advance tests
// for that.
qel::Vector3 RouteCursor::SegmentDirection(int32_t index) const {
    if (buffer == nullptr || buffer->count <= 0) return {};
    const int32_t last = buffer->count - 1;
    const int32_t a = std::clamp(index, 0, last);
    const int32_t b = std::clamp(index + 1, 0, last);
    return qel::Vector3DiffXYZ(buffer->points[b], buffer->points[a]);
}

// Returns exactly `to` when it is within range, so the step never overshoots. Example: 10 apart
// with a maximum of 4 moves 0.4 of the way.
qel::Vector3 RouteCursor::StepToward(const qel::Vector3& from, const qel::Vector3& to, float maxDistance) {
    const qel::Vector3 d = qel::Vector3DiffXYZ(to, from);
    const float len = qel::Vector3Length(d);
    if (!(maxDistance > 0.0f) || len <= 0.0f) return from;
    if (len <= maxDistance) return to;
    return qel::Vector3SumXYZ(from, qel::Vector3ScaledXYZ(d, maxDistance / len));
}

void RouteCursor::SkipToLink(int32_t end) {
    if (buffer == nullptr) return;
    // The target goes past `end`, to the point after it, unless a link point
    // comes first: a link is never skipped.
    const int32_t before = target;
    const int32_t last = buffer->count - 1;
    while (target <= end && target < last && !RoutePointIsLink(buffer->kinds[target])) ++target;
    // The look-ahead segment is re-based only when the target has moved; otherwise it keeps its
    // start.
    if (target != before) lookAhead = std::max(target - 1, 0);
}

// A link takes two points, so the cursor resumes at its far end. Example: a target of 3 sets
// nearest and look-ahead to 4 and the target to 5. Nothing changes unless a point follows the far
// end.
void RouteCursor::PassLink() {
    if (buffer == nullptr || target < 0 || target + 2 >= buffer->count || !RoutePointIsLink(buffer->kinds[target]))
        return;
    nearest = lookAhead = target + 1;
    target += 2;
    projected = buffer->points[nearest];
    t = 0.0f;
}

// The base is the projection on the route, drawn toward the enemy by up to `pull`. The carrot lies
// ahead of it along the look-ahead segment, and the reach shrinks as the enemy strays sideways.
qel::Vector3 RouteCursor::GetCarrot(const Instance* instance, float lookAheadDistance, float lateralGain, float pull,
                                    bool flatten) const {
    if (buffer == nullptr || buffer->count <= 0 || instance == nullptr) return {};
    const qel::Vector3& targetPoint = buffer->points[target];
    // On the last point the carrot is that point itself, without look-ahead.
    if (target >= buffer->count - 1) return buffer->points[buffer->count - 1];
    const float L = std::min(lookAheadDistance, buffer->segLen3D[std::max(target - 1, 0)]);
    qel::Vector3 c = StepToward(projected, instance->position, pull);
    qel::Vector3 dir = qel::Vector3DiffXYZ(targetPoint, buffer->points[lookAhead]);
    if (qel::Vector3IsZero(dir)) return targetPoint;
    qel::Vector3Normalize(dir);
    if (flatten) {
        // The enemy's ground plane: its up axis taken out of the direction and
        // of the carrot's base relative to the enemy.
        const qel::Vector3 up = ENEMY_LocalToWorld(instance, qel::kWorldUp);
        dir = RemoveAlong(dir, up);
        c = qel::Vector3SumXYZ(instance->position, RemoveAlong(qel::Vector3DiffXYZ(c, instance->position), up));
        // Removing the up part shortens the direction, so it needs unit length again before it
        // scales the reach.
        qel::Vector3Normalize(dir);
    }
    float f = 1.0f;
    const float E = qel::Vector3Length(RemoveAlong(qel::Vector3DiffXYZ(c, instance->position), dir));
    // Example: with a gain of 1 and 158.025 off the line, f is 0.5 and the carrot goes half as
    // far. From 316.05 on it stays at the base.
    if (E != 0.0f) f = 1.0f - E * (lateralGain / kLateralUnit);
    f = Clamp01(f);
    qel::Vector3 carrot = qel::Vector3SumXYZ(c, qel::Vector3ScaledXYZ(dir, f * L));
    if (RoutePointIsLink(buffer->kinds[target])) {
        // The carrot never passes a link point. A zero L (a zero-length
        // segment before the target, or no look-ahead) would make the ratio
        // 0/0: then the carrot is held only when it already lies short of
        // the target.
        const float along = qel::Vector3Dot(qel::Vector3DiffXYZ(targetPoint, carrot), dir);
        const float g = L != 0.0f ? Clamp01(along / L) : (along >= 0.0f ? 1.0f : 0.0f);
        // Example: with L = 100 and the link 30 ahead of the carrot, g is 0.3 and the carrot
        // covers 70 percent of the gap, leaving 9. A carrot already past the link has g = 0 and
        // lands on it.
        carrot = qel::Vector3SumXYZ(carrot, qel::Vector3ScaledXYZ(qel::Vector3DiffXYZ(targetPoint, carrot), 1.0f - g));
    }
    return carrot;
}

void RouteCursor::Advance(const Instance* instance, float lookAheadDistance, float lateralGain, float pull,
                          float requiredRadius, float achievableRadius) {
    if (buffer == nullptr || buffer->count <= 0 || instance == nullptr) return;
    const qel::Vector3& pos = instance->position;
    const int32_t count = buffer->count;
    const int32_t start = nearest;
    // The nearest index moves forward only and stops at the first point that is farther away.
    // Equal distances also advance, so duplicate points do not block it.
    auto dist2 = [&](int32_t i) { return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(buffer->points[i], pos)); };
    while (nearest + 1 < count && dist2(nearest + 1) <= dist2(nearest)) ++nearest;
    // A jump of two or more points means the old target may be stale, so the hold test below is
    // skipped.
    const bool advancedFar = nearest - start >= 2;

    const qel::Vector3 carrot = GetCarrot(instance, lookAheadDistance, lateralGain, pull, true);
    const qel::Vector3 s = qel::Vector3DiffXYZ(carrot, pos);
    const qel::Vector3 toTarget = qel::Vector3DiffXYZ(buffer->points[target], pos);
    if (!advancedFar && qel::Vector3Dot(toTarget, s) > 0.0f) {
        const qel::Vector3 d = SegmentDirection(lookAhead);
        bool tooSharp = false;
        if (!qel::Vector3IsZero(d)) {
            const float denom = qel::Vector3Length(d) * qel::Vector3Length(s);
            // Rounding can push the ratio just past 1, where acos gives NaN; the clamp prevents
            // that.
            const float c = denom > 0.0f ? std::clamp(qel::Vector3Dot(d, s) / denom, -1.0f, 1.0f) : 1.0f;
            tooSharp = std::acos(c) > kHoldAngleLimit;
        }
        // The target is held while the turn is not too sharp, the achievable radius does not
        // exceed the required one and the carrot is still far off. Then only the projection on the
        // current segment is refreshed.
        if (!tooSharp && !(achievableRadius > requiredRadius) &&
            qel::Vector3LengthSquared(s) > kHoldDistanceSquared) {
            projected = ProjectOnSegment(pos, buffer->points[lookAhead], buffer->points[target], t);
            return;
        }
    }
    if (nearest + 1 < count) {
        projected = ProjectOnSegment(pos, buffer->points[nearest], buffer->points[nearest + 1], t);
    } else {
        t = 1.0f;
    }
    // Past the middle of a segment its far point counts as reached. Example: nearest 2 with t =
    // 0.7 gives an end of 3, so the target moves on to 4 unless a link stops it earlier.
    const int32_t end = t > 0.5f && nearest + 1 < count ? nearest + 1 : nearest;
    SkipToLink(end);
}

// The circle through both ends of the chord that leaves at `angle` to it has radius len / (2 sin
// angle); the cosine of the complement is that sine. Example: a chord of 100 at 30 degrees gives
// 100, at 90 degrees 50. Wider angles and a zero chord give 0.
float JumpTurnRadius(const qel::Vector3& chord, float angle) {
    const float a = std::fabs(angle);
    const float len = qel::Vector3Length(chord);
    if (a > kPi / 2.0f || len == 0.0f) return 0.0f;
    const float c = std::cos(kPi / 2.0f - a);
    return c != 0.0f ? len / (2.0f * c) : 0.0f;
}

// Both vectors must have unit length, since the dot product is taken as the cosine of the angle
// between them.
void RotateTowards(qel::Vector3& direction, const qel::Vector3& target, float maxAngle) {
    const float angle = std::acos(std::clamp(qel::Vector3Dot(direction, target), -1.0f, 1.0f));
    if (angle <= maxAngle) {
        direction = target;
        return;
    }
    qel::Vector3 axis;
    qel::Vector3Cross(axis, direction, target);
    // Opposite vectors have no unique rotation axis, so the direction stays as it is.
    if (!qel::Vector3CanNormalize(axis)) return;
    qel::Vector3Normalize(axis);
    // Rodrigues' rotation of direction about the axis by maxAngle.
    const float c = std::cos(maxAngle), s = std::sin(maxAngle);
    qel::Vector3 cross;
    qel::Vector3Cross(cross, axis, direction);
    const float k = qel::Vector3Dot(axis, direction) * (1.0f - c);
    direction = qel::Vector3(direction.x * c + cross.x * s + axis.x * k, direction.y * c + cross.y * s + axis.y * k,
                             direction.z * c + cross.z * s + axis.z * k, 0.0f);
}

// Applies rotation without position, so it suits directions and offsets, not points. Without an
// instance the input comes back unchanged.
qel::Vector3 ENEMY_LocalToWorld(const Instance* instance, const qel::Vector3& local) {
    if (instance == nullptr) return local;
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Vector3 out;
    qel::Matrix4TransformVector(out, m, local);
    out.w = 0.0f;
    return out;
}

qel::Vector3 ENEMY_WorldToLocal(const Instance* instance, const qel::Vector3& world) {
    if (instance == nullptr) return world;
    qel::Matrix4 m, t;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    // The transpose of a pure rotation is its inverse, so this undoes ENEMY_LocalToWorld.
    qel::Matrix4TransposeRotation(t, m);
    qel::Vector3 out;
    qel::Matrix4TransformVector(out, t, world);
    out.w = 0.0f;
    return out;
}

bool RoutePointBuffer::Append(const qel::Vector3& point, const qel::Vector3& normal, const AreaHandle& area,
                              uint8_t kind, NavLinkHandle link) {
    if (link != 0 && !NAVKIT_LinkExists(link)) return false;
    // A point with a link may have an invalid area; one without a link may not.
    if (link == 0 && !area.IsValid()) return false;
    int32_t at = count;
    if (count > 0 && qel::Vector3Equal(points[count - 1], point)) {
        // A point equal to the last one overwrites it, so the newer normal, area, kind and link
        // win. This works even when the buffer is full.
        at = count - 1;
    } else if (count >= kCapacity) {
        return false;
    }
    points[at] = point;
    normals[at] = normal;
    areas[at] = area;
    kinds[at] = kind;
    links[at] = link;
    if (at == count) ++count;
    return true;
}

void RoutePointBuffer::CopyFrom(const RoutePointBuffer& other) {
    count = std::clamp(other.count, 0, kCapacity);
    // Copies all slots, not just the used ones, so no old handle stays behind past the new count.
    for (int32_t i = 0; i < kCapacity; ++i) {
        points[i] = other.points[i];
        areas[i] = other.areas[i];
        links[i] = other.links[i];
        normals[i] = other.normals[i];
        kinds[i] = other.kinds[i];
        segLen3D[i] = other.segLen3D[i];
        invLen3D[i] = other.invLen3D[i];
        segLen2D[i] = other.segLen2D[i];
        invLen2D[i] = other.invLen2D[i];
    }
}

// The count and the points stay, so a caller that wants an empty buffer must also set `count` to
// 0.
void RoutePointBuffer::ReleaseHandles() {
    for (int32_t i = 0; i < kCapacity; ++i) links[i] = 0;
    for (int32_t i = 0; i < kCapacity; ++i) areas[i] = AreaHandle();
}
