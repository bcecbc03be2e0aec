/*
 * Decides where a jump may land by plain geometry: each test works from the candidate, the jump's
 * arc and a few points, and keeps nothing between calls. Arc tests take gravity as a signed value
 * added to vertical speed, and treat horizontal motion as constant. The reach and clearance
 * functions first reduce their input to one point, then measure from it. The landing rules compare
 * clearance, ground drop and launch speed with bands, and the first usable match in the list gives
 * the status.
 */
#include "game/traversal/jump_validators.h"

#include <cmath>

#include "core/math/scalar.h"
#include "instance/markup/markup_item.h"

using qel::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
// A landing rule's band for its step test, and the speeds of the run-up tests.
constexpr float kLandingStepHeight = 6.3281126f;
constexpr float kLandingRunSpeed = 9.4815f;
// The square of kLandingRunSpeed, so horizontal speed can be compared without a square root;
// change the two together.
constexpr float kLandingRunSpeed2 = 89.89886f;
constexpr float kLandingLongDrop = -616.2975f;
// The cosine limit of about 95.7 degrees: a launch slightly more than sideways to the facing still
// counts.
constexpr float kLandingFacingDot = -0.1f;

Vector3 Up() { return Vector3(0.0f, 0.0f, 1.0f, 0.0f); }

Vector3 Normalized(const Vector3& v) {
    Vector3 out = v;
    qel::Vector3Normalize(out);
    return out;
}

Vector3 Horizontal(const Vector3& v) { return Vector3(v.x, v.y, 0.0f, 0.0f); }

// The parameter is clamped to the segment: with a = (0,0,0), b = (10,0,0) and p = (14,3,0), t is
// 1.4, becomes 1 and gives b. A segment without length returns a, which avoids dividing by zero.
Vector3 ClosestOnSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 d = b - a;
    const float len2 = qel::Vector3LengthSquared(d);
    if (!(len2 > 0.0f)) return a;
    float t = qel::Vector3Dot(p - a, d) / len2;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + d * t;
}

}  // namespace

Vector3& JUMP_PointAtArrival(Vector3& out, const Vector3& point, const JumpCandidate& candidate) {
    out = point + candidate.markupVelocity * candidate.arrivalTime;
    return out;
}

bool JUMPVAL_ArrivalVerticalSpeedBelow(const JumpCandidate& candidate, const JumpArc& baseArc, float x) {
    // With a rise of 10, gravity -20 and time 1 the speed is -10, so x = -5 passes.
    return x > baseArc.velocity.z + baseArc.gravity * candidate.time;
}

bool JUMPVAL_ClearanceAbove(const JumpCandidate& candidate, float x) {
    if (candidate.status != 5 && candidate.status != 6) return true;
    return candidate.clearanceHeight > x;
}

bool JUMPVAL_HorizontalReach(const Vector3& a, const Vector3& b, const JumpCandidate& candidate,
                             const Vector3& supportVelocity, float x) {
    if (qel::Vector3Length(supportVelocity) > kJumpReachMovingSpeed ||
        qel::Vector3Length(candidate.markupVelocity) > kJumpReachMovingSpeed)
        return true;
    // A drop widens the limit but a climb never narrows it: x = 100 with A at 50 and B at 20
    // allows 130.
    float limit = x;
    if (b.z < a.z) limit += a.z - b.z;
    return qel::Vector3LengthXY(b - a) < limit;
}

bool JUMPVAL_HeadingWithin(const Vector3& a, const Vector3& b, float heading, float limitDegrees) {
    float deviation = 0.0f;
    // Wrapping keeps headings on both sides of pi close: yaw -3.1 against heading 3.1 differs by
    // about 0.08, not 6.2.
    if (!qel::Vector3IsZero(a - b)) deviation = std::fabs(qel::AngleWrapPi(qel::Vector3YawFromTo(a, b) - heading));
    return limitDegrees * kDegreesToRadians > deviation;
}

bool JUMP_ReachVolumeTest(const JumpReachVolume& volume, const Vector3& pointA, float yaw, const Vector3& segStart,
                          const Vector3& segEnd, float extraRadius, float /*sideShift*/, const Vector3& facing,
                          const JumpArc& arc) {
    const Vector3 up = Up();
    Vector3 side;
    qel::Vector3Cross(side, up, facing);
    Vector3 landing;
    // The cross product vanishes when the facing is vertical or zero; the landing offset is then
    // taken along the world axes. Past this check the facing can be normalized.
    if (qel::Vector3IsZero(side)) {
        landing = Vector3(volume.landing[0], volume.landing[1], volume.landing[2], 0.0f);
    } else {
        landing = Normalized(side) * volume.landing[0] + Normalized(facing) * volume.landing[1] +
                  up * volume.landing[2];
    }
    Vector3 path(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 w = Horizontal(segStart - arc.start);
    // When the arc starts straight above or below segStart there is no path direction, and the
    // whole path offset is dropped, its up part included.
    if (!qel::Vector3IsZero(w)) {
        Vector3 across;
        qel::Vector3Cross(across, up, w);
        path = Normalized(across) * volume.path[0] + Normalized(w) * volume.path[1] + up * volume.path[2];
    }
    Vector3 base;
    qel::Vector3RotateAboutZ(base, Vector3(volume.base[0], volume.base[1], volume.base[2], 0.0f), yaw);
    base.w = 0.0f;
    const Vector3 c = landing + base + path + pointA;
    const Vector3 q = ClosestOnSegment(c, segStart, segEnd);
    // For a height of 40 centred at z 100 the column spans 80 to 120. A point at 110 is measured
    // horizontally, one at 130 from the top end at 120.
    const float h = 0.5f * volume.columnHeight;
    float d;
    if (q.z > c.z + h)
        d = qel::Vector3Length(c + Vector3(0.0f, 0.0f, h, 0.0f) - q);
    else if (q.z < c.z - h)
        d = qel::Vector3Length(c - Vector3(0.0f, 0.0f, h, 0.0f) - q);
    else
        d = qel::Vector3LengthXY(c - q);
    return d <= volume.radius + extraRadius;
}

bool JUMP_ArcCrossVerticalPlane(float& tOut, Vector3& pointOut, const Vector3& planePoint, const Vector3& planeNormal,
                                const JumpArc& arc) {
    const float closing = qel::Vector3Dot(planeNormal, arc.velocity);
    if (!(std::fabs(closing) >= 1.1920929e-7f)) return false;
    // Solving with velocity alone is exact for a horizontal normal, since gravity acts only on z.
    // Plane x = 50, start x = 0 and speed 20 give t = 2.5. A negative t, a plane behind the start,
    // is also returned.
    const float t = (qel::Vector3Dot(planeNormal, planePoint) - qel::Vector3Dot(planeNormal, arc.start)) / closing;
    pointOut = arc.PositionAt(t);
    tOut = t;
    return true;
}

float JUMP_EdgeClearanceHeight(const MarkupItem* item, const JumpArc& arc, const Vector3& edgeStart,
                               const Vector3& edgeEnd, const Vector3& landingPoint, float time, const Vector3& shift,
                               const Vector3& instancePosition) {
    if (item == nullptr || (item->flags & kJumpMarkupFlagLedge) == 0) return 0.0f;
    const Vector3 v = Horizontal(arc.velocity);
    if (qel::Vector3IsZero(v) || qel::Vector3Length(v) < kJumpEdgeClearanceSpeed) return 0.0f;
    const Vector3 e = (edgeEnd + shift) - (edgeStart + shift);
    Vector3 p = arc.PositionAt(time);
    if (!qel::Vector3IsZero(e)) {
        const Vector3 n = Normalized(Vector3(e.y, -e.x, 0.0f, 0.0f));
        // True when the heading is at least 15 degrees off the edge line; otherwise p stays the
        // arc's point at the given time.
        if (std::fabs(qel::Vector3Dot(Normalized(v), n)) >= kJumpEdgeCrossingCos) {
            float t = 0.0f;
            if (!JUMP_ArcCrossVerticalPlane(t, p, landingPoint, n, arc)) return 0.0f;
        }
    }
    // The middle term turns an arc height into the height of the instance's origin: 120 + (10 -
    // 12) - 100 = 18.
    return p.z + (instancePosition.z - arc.start.z) - landingPoint.z;
}

bool JUMP_LandingRuleMatches(const JumpLandingRule& rule, const JumpCandidate& candidate,
                             const JumpLandingContext& context) {
    // Negative when the ground ahead lies below the landing point. The bands include low and
    // exclude high, so adjoining bands never both match.
    const float d = context.probeHitZ - candidate.point.z;
    switch (rule.testType) {
        case 0:
            return rule.low <= candidate.clearanceHeight && candidate.clearanceHeight < rule.high;
        case 1:
            return context.probeHit && rule.low <= d && d < rule.high;
        case 2: {
            if (!(context.probeHit && rule.low <= d && d < rule.high)) return false;
            const float arcZ = candidate.attachOffset.z + context.baseArc.PositionAt(candidate.time).z;
            if (!(candidate.point.z - arcZ < kLandingStepHeight)) return false;
            Vector3 launch = Horizontal(context.baseArc.velocity);
            // A jump straight up has no horizontal direction, so the launch yaw supplies it.
            if (qel::Vector3IsZero(launch))
                qel::Vector3FromHeading(launch, context.launchYaw);
            launch.z = 0.0f;
            launch.w = 0.0f;
            return qel::Vector3Dot(Normalized(launch), Normalized(Horizontal(context.facing))) > kLandingFacingDot;
        }
        case 3:
        case 4:
        case 5: {
            const Vector3& v = context.baseArc.velocity;
            if (!qel::Vector3IsZero(v) && v.x * v.x + v.y * v.y >= kLandingRunSpeed2) return false;
            // Type 5 needs no probe hit, only a low upward speed; types 3 and 4 go on to require a
            // long drop.
            if (rule.testType == 5) return v.z < kLandingRunSpeed;
            if (rule.testType == 4 && !(v.z > kLandingRunSpeed)) return false;
            return context.probeHit && d <= kLandingLongDrop;
        }
        default:
            return rule.testType > 5;
    }
}

int32_t JUMP_FirstLandingStatus(const JumpLandingRule* rules, int32_t count, const JumpCandidate& candidate,
                                const JumpLandingContext& context) {
    if (rules == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!JUMP_LandingRuleMatches(rules[i], candidate, context)) continue;
        // A matching rule with this status does not end the search, so a later rule can still
        // decide.
        if (rules[i].status == kJumpCandidateNew) continue;
        return rules[i].status;
    }
    return 0;
}
