/*
 * Judges whether a candidate landing place suits a jump, using rules that come as data.
 * JumpRuleSet_Check walks a set and hands its rules to JumpRule_Test, which wraps activation,
 * negation and tagging around TestByType; that turns the rule's two point kinds into vectors
 * through JUMP_GetReferencePoint and compares them by rule type. The candidate is shared, writable
 * state: passing rules add tag bits to it, and the first test that needs the landing status
 * classifies it and stores the result there. The path, corner and quad helpers further down serve
 * those tests and can also be called directly.
 */
#include "game/traversal/jump_rules.h"

#include <cmath>

#include "ai/markup_corner.h"
#include "camera/camera_view.h"
#include "camera/viewer_query.h"
#include "core/math/scalar.h"
#include "game/traversal/edge_probe.h"
#include "game/traversal/jump_query.h"
#include "game/traversal/jump_search_steps.h"
#include "game/traversal/jump_validators.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "game/player/player_accessors.h"
#include "game/player/player_markup_tuning.h"
#include "instance/record/instance_motion.h"
#include "instance/markup/instance_wall_probe.h"

using qel::Vector3;

namespace {

// Rule limits are given in degrees while acos, cos and yaws work in radians, so a limit is
// multiplied by this before comparing; JUMP_ItemTurnSpeed divides by it to go the other way.
constexpr float kDegreesToRadians = 0.0174533f;
// The player counts as moving above this horizontal speed.
constexpr float kJumpRuleMovingSpeed = 1.0f;
// Close to the largest float. It seeds the low and high ends of the ground probe the wrong way
// round, so the first band folded in replaces both.
constexpr float kFarthest = 3.4e38f;
// Landing rules of these test types measure the ground ahead.
constexpr int32_t kRuleGroundBand = 1;
constexpr int32_t kRuleGroundBandFacing = 2;
// A probe hit on geometry of this class is replaced by the height of the water surface.
constexpr uint8_t kWaterCollisionClass = 2;
// The kind bits of an item's flags the path test reads.
constexpr uint32_t kPathBox = 0x4000;
// From here on the kinds are compared by equality against the upper 16 flag bits, so an item with
// two of those bits set matches none of them. The box bit lies in the lower half and is therefore
// tested on its own.
constexpr uint32_t kPathOneSided = 0x40000;
constexpr uint32_t kPathWallFacing = 0x400000;
constexpr uint32_t kPathWallProbe = 0x8000000;
constexpr uint32_t kPathLedge = 0x40000000;
// Items whose upper flag bits equal exactly one of these are free from every direction.
constexpr uint32_t kPathOpenKinds[] = {0x10000, 0x20000, 0x80000, 0x800000, 0x2000000, 0x4000000, 0x20000000};
constexpr int32_t kPathAnyWayType = 24;
// About 0.00006, applied to x and y separately: below it in both, a direction counts as having no
// horizontal part.
constexpr float kPathNoDirection = 1.0f / 16384.0f;
// A dot limit, about 78.5 degrees from the normal: a box is open to directions against its normal
// and up to roughly 11.5 degrees past parallel to its face.
constexpr float kPathBoxFacing = 0.2f;
// A wall the wall probe finds closes the way unless the jump runs nearly
// along it.
constexpr float kPathAlongWall = 0.1f;
// A ledge too high to step onto is met across its run at most this far off
// square (the dot with its side axis); further on a fast-moving one.
constexpr float kPathLedgeAcross = 0.2617994f;
constexpr float kPathLedgeAcrossMoving = 0.5235988f;
constexpr float kPathLedgeMovingSpeed = 3.1605f;
// The state's own allowance of a step up onto a ledge (float property).
constexpr int32_t kPropertyStepAllowance = 117;

Vector3 InstancePosition(const JumpRuleContext& context) {
    return context.instance != nullptr ? context.instance->position : Vector3();
}

Vector3 Normalized(const Vector3& v) {
    Vector3 out = v;
    qel::Vector3Normalize(out);
    return out;
}

// The fallback covers both a null item and an index the item has no point for, so callers may pass
// an index derived from segmentCount without checking it first.
Vector3 PolylinePoint(const MarkupItem* item, int32_t i, const Vector3& fallback) {
    Vector3 out;
    if (item == nullptr || !MarkupItem::GetPolylinePoint(out, item, i)) return fallback;
    return out;
}

// The item's vertex nearest `point`; false for an item without a polyline.
bool NearestVertex(Vector3& out, const MarkupItem* item, const Vector3& point) {
    if (item == nullptr || item->segmentCount <= 0) return false;
    float best = 0.0f;
    bool found = false;
    // The bound is inclusive because n segments have n + 1 vertices.
    for (int32_t i = 0; i <= item->segmentCount; ++i) {
        Vector3 p;
        // One unreadable vertex fails the whole search, even after nearer ones were found. By then
        // `out` may already hold an earlier vertex, so a caller must overwrite it when this
        // returns false.
        if (!MarkupItem::GetPolylinePoint(p, item, i)) return false;
        const float d = qel::Vector3LengthSquared(p - point);
        // The strict comparison keeps the earlier vertex when two are equally near.
        if (!found || d < best) {
            best = d;
            out = p;
            found = true;
        }
    }
    return found;
}

// The shift is added only to a real quad centre; the fallback is returned as it is.
Vector3 QuadCentrePlusShift(const JumpCandidate& c, const Vector3& fallback) {
    Vector3 centre;
    if (!JUMP_ItemQuadCentre(centre, c.item)) return fallback;
    return centre + c.markupShift;
}

// Both directions have a length and meet within `degrees`; a zero one passes.
bool DirectionsWithin(Vector3 p, Vector3 q, float degrees) {
    if (qel::Vector3IsZero(p) || qel::Vector3IsZero(q)) return true;
    const float dot = qel::Vector3Dot(Normalized(p), Normalized(q));
    // Rounding can push the dot of two parallel unit vectors just past 1, where acos gives NaN and
    // the comparison below would reject a perfect match. The clamp prevents that.
    const float angle = std::acos(dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot));
    return angle < degrees * kDegreesToRadians;
}

// v without its part along n (v itself when n has no length).
Vector3 OnPlane(const Vector3& v, const Vector3& n) {
    const float nn = qel::Vector3Dot(n, n);
    if (!(nn > 0.0f)) return v;
    // Dividing by n's squared length means n need not be a unit vector: v = (3, 4, 0) and n = (0,
    // 2, 0) give 8 / 4 = 2, and v - n * 2 = (3, 0, 0).
    Vector3 out = v - n * (qel::Vector3Dot(v, n) / nn);
    out.w = 0.0f;
    return out;
}

// Clears w, so that points and directions can be mixed in the plane and dot calculations.
Vector3 Direction3(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

// The item rides on a player whose player flags hold anything.
bool OnFlaggedPlayer(const MarkupItem* item) {
    // An item without an owner, or whose owner is not a player instance, does not count; the
    // player lookup is made only once the owner's flag says there is one.
    if (item == nullptr || item->owner == nullptr || (item->owner->flags & kInstanceFlagPlayer) == 0) return false;
    const Player* owner = INSTANCE_GetPlayer(item->owner);
    return owner != nullptr && owner->m_flags != 0;
}

// Null when any link of the chain instance, player, state control is missing; callers pass that
// null on to the corner test.
Agent* AgentZero(const Instance* instance) {
    const Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
}

// The way from the candidate's reference point (the base arc's start at its
// attach point) to where its landing place is at the arrival.
Vector3 WayToLanding(const JumpCandidate& c, const JumpRuleContext& context) {
    // Both ends are taken at the attach point: markupShift carries the landing place to where the
    // item will be, and attachOffset moves the arc's start from the instance to the part that
    // attaches.
    Vector3 out = c.point + c.markupShift - (context.baseArc.start + c.attachOffset);
    out.w = 0.0f;
    return out;
}

// A search without a query has no descriptor, which the callers treat as a jump that asks for
// nothing special.
const JumpDescriptor* Descriptor(const JumpRuleContext& context) {
    return context.query != nullptr ? context.query->descriptor : nullptr;
}

// The landing status the status tests read: 0 unless the jump classifies
// its landings; classified (with the edge clearance) the first time a test
// reads it.
int32_t LandingStatus(JumpCandidate& c, const JumpRuleContext& context) {
    const JumpDescriptor* d = Descriptor(context);
    if (d == nullptr || (d->flags & kJumpClassifyLandings) == 0) return 0;
    // The status doubles as the cache marker. Whoever changes the candidate's point, time or shift
    // after a status test has run must set it back to kJumpCandidateNew, or the old landing code
    // and clearance height stay in use.
    if (c.status == kJumpCandidateNew) {
        // Filled in before classification, because JUMP_ClassifyLanding hands the whole candidate
        // on to the landing rules.
        c.clearanceHeight = JUMP_EdgeClearanceHeight(c.item, context.baseArc, c.edgeStart, c.edgeEnd, c.point, c.time,
                                                     c.markupShift, InstancePosition(context));
        c.status = JUMP_ClassifyLanding(context, c);
    }
    return c.status;
}

// Nothing of the world lies on the straight way from P to Q; to a moving
// landing place the way is widened by the object data's side and up
// distances (rays beside it and above it must be clear too).
bool JumpRule_PathClear(const Vector3& p, const Vector3& q, const JumpCandidate& c, const JumpRuleContext& context) {
    // Without a distance to cover there is nothing to block, so no ray is cast.
    if (qel::Vector3IsZero(q - p)) return true;
    CollisionHit hit;
    if (CollisionRayCast(kJumpSweepRayFlags, p, q, hit, context.instance)) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(context.instance);
    // For a landing place at rest the single centre ray decides.
    if (data == nullptr || qel::Vector3IsZero(c.markupVelocity)) return true;
    const float side = static_cast<float>(data->jumpPathWidening[0]);
    const float up = static_cast<float>(data->jumpPathWidening[1]);
    // The way turned a quarter in the horizontal plane: (3, 4) gives (-4, 3), and with a side
    // distance of 20 the offset becomes (-16, 12). A vertical way has no such direction, so its
    // side rays are skipped.
    Vector3 across(-(q.y - p.y), q.x - p.x, 0.0f, 0.0f);
    if (side != 0.0f && !qel::Vector3IsZero(across)) {
        across = Normalized(across) * side;
        if (CollisionRayCast(kJumpSweepRayFlags, p + across, q + across, hit, context.instance)) return false;
        if (CollisionRayCast(kJumpSweepRayFlags, p - across, q - across, hit, context.instance)) return false;
    }
    // A distance of 0 switches its rays off; here they would only repeat the centre ray.
    if (up != 0.0f) {
        const Vector3 lift(0.0f, 0.0f, up, 0.0f);
        if (CollisionRayCast(kJumpSweepRayFlags, p + lift, q + lift, hit, context.instance)) return false;
    }
    return true;
}

// How fast the item's owner turns (degrees a time unit): its body's spin;
// an owner without a body does not turn.
float JUMP_ItemTurnSpeed(const MarkupItem* item) {
    const Instance* owner = item != nullptr ? item->owner : nullptr;
    const Body* body = owner != nullptr ? static_cast<const Body*>(owner->rigidBody) : nullptr;
    if (body == nullptr) return 0.0f;
    // The spin's length is in radians, so 0.0349 comes out as about 2 degrees a time unit, the
    // unit of the rule limits. The axis plays no part.
    return qel::Vector3Length(body->GetAngularVelocity()) / kDegreesToRadians;
}

// The landing item's tuning height (0 without a tuning).
float TuningHeight(const JumpRuleContext& context, const JumpCandidate& c) {
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(context.instance, c.item);
    // A height that is not finite counts as 0, so it cannot spread through the sums and
    // differences that use this value.
    return tuning != nullptr && std::isfinite(tuning->jumpHeight) ? tuning->jumpHeight : 0.0f;
}

// The approach rule's yaw branch: the way to the landing runs within
// `degrees` of the approach the markup asks for (toward its facing, as the
// landing yaw takes it).
bool ApproachYawWithin(const JumpCandidate& c, const JumpRuleContext& context, float degrees) {
    Vector3 facing;
    MARKUP_GetFacingDirection(facing, context.player, c.item, c.segment, c.point);
    const Vector3 way = WayToLanding(c, context);
    // The markup's facing points out toward the jumper, so the way in has to run against it: a
    // facing of (0, -1) asks for a way along (0, 1).
    const Vector3 required(-facing.x, -facing.y, 0.0f, 0.0f);
    // A missing horizontal direction fails here, unlike in DirectionsWithin, where it passes. A
    // jump straight up therefore needs one of ApproachTest's earlier branches.
    if (qel::Vector3IsZero(required) || qel::Vector3IsZero(Vector3(way.x, way.y, 0.0f, 0.0f))) return false;
    const float deviation = std::fabs(qel::AngleDifference(qel::Vector3ToYaw(required), qel::Vector3ToYaw(way)));
    return deviation <= degrees * kDegreesToRadians;
}

// Three ways to pass, cheapest first: the tuning waives the approach, the point is low enough to
// step onto and the corner test accepts it, or the yaw lies within the rule's x degrees.
bool ApproachTest(const JumpRule& rule, const JumpCandidate& c, const JumpRuleContext& context) {
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(context.instance, c.item);
    if (tuning != nullptr && (tuning->approachFlags & kMarkupTuningAnyApproach) != 0) return true;
    if (JumpPath_StepAllowed(context.instance, c.point) && MarkupCorner_TestAttach(AgentZero(context.instance), c, c.point))
        return true;
    return ApproachYawWithin(c, context, rule.x);
}

// The box face reach: the point lies at least a unit inside both extents
// of the candidate's box face, no further from the face's plane than the
// reach (x, else the tuning's start reach), and the direction meets the
// face's normal with a dot of at least x (0 without x).
bool BoxFaceReach(const JumpRule& rule, const JumpCandidate& c, const JumpRuleContext& context, const Vector3& p,
                  const Vector3& q) {
    constexpr float kInside = 1.0f;
    qel::Matrix4 frame;
    // Only items with the free-hang flag and a usable box frame have a face to measure against.
    if (c.item == nullptr || (c.item->flags & kMarkupFreeHang) == 0 || !MarkupBox_Frame(c.item, frame)) return false;
    const bool useX = (rule.flags & kJumpRuleUseX) != 0;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(context.instance, c.item);
    const float reach = useX ? rule.x : (tuning != nullptr ? static_cast<float>(tuning->startReach) : 0.0f);
    const Vector3 u(frame.m[0][0], frame.m[0][1], frame.m[0][2], 0.0f);
    const Vector3 w(frame.m[1][0], frame.m[1][1], frame.m[1][2], 0.0f);
    const Vector3 origin(frame.m[3][0], frame.m[3][1], frame.m[3][2], 0.0f);
    const float lu = qel::Vector3Length(u), lw = qel::Vector3Length(w);
    // With an inset of one unit at both ends, an edge of 2 units or less leaves no room inside.
    if (!(lu > 2.0f * kInside) || !(lw > 2.0f * kInside)) return false;
    float a = 0.0f, b = 0.0f;
    MarkupBox_ProjectPoint(frame, p, a, b);
    // The projection gives fractions of the edges, and scaling by the lengths turns them into
    // units, so the inset is one unit whatever the box's size. On an edge of 50, a fraction of
    // 0.01 is 0.5 units and fails, while 0.5 is 25 and passes.
    a *= lu;
    b *= lw;
    // Written as a negated range so that a NaN coordinate is rejected too.
    if (!(a >= kInside && a <= lu - kInside && b >= kInside && b <= lw - kInside)) return false;
    Vector3 n(frame.m[2][0], frame.m[2][1], frame.m[2][2], 0.0f);
    if (qel::Vector3IsZero(n)) return false;
    n = Normalized(n);
    // The point may lie on either side of the face's plane; only the distance counts.
    if (!(std::fabs(qel::Vector3Dot(Direction3(p) - origin, n)) <= reach)) return false;
    const Vector3 dir = Direction3(q);
    if (qel::Vector3IsZero(dir)) return false;
    return qel::Vector3Dot(n, Normalized(dir)) >= (useX ? rule.x : 0.0f);
}

// Both reference points are worked out for every type, including those that ignore them. Some
// kinds give positions and others directions, so the rule's data has to pair kinds that fit its
// type.
bool TestByType(const JumpRule& rule, JumpCandidate& c, const JumpRuleContext& context, const Vector3& point) {
    Vector3 p, q;
    JUMP_GetReferencePoint(p, rule.pointA, c, context, point);
    JUMP_GetReferencePoint(q, rule.pointB, c, context, point);
    const float x = rule.x;
    // Type 34 does not use the code itself. It is listed so that LandingStatus has filled in the
    // clearance height before JUMPVAL_ClearanceAbove receives the candidate.
    const bool readsStatus = (rule.type >= 15 && rule.type <= 21) || rule.type == 34;
    // Other types skip the classification, which may cost a ray cast.
    const int32_t status = readsStatus ? LandingStatus(c, context) : 0;
    switch (rule.type) {
        case 0: return x > qel::Vector3Distance(p, q);
        case 1: return x > qel::Vector3LengthXY(p - q);
        case 3: return std::fabs(p.z - q.z) < x;
        // Types 4 and 5 each bound one side only. With x = 50, A at 130 and B at 100 pass type 4
        // because 30 <= 50; A at 40 and B at 100 fail type 5 because -60 is less than -50.
        case 4: return p.z - q.z <= x;
        case 5: return p.z - q.z >= -x;
        // Dropping z makes this a compare of compass directions; type 7 includes the slope.
        case 6: return DirectionsWithin(Vector3(p.x, p.y, 0.0f, 0.0f), Vector3(q.x, q.y, 0.0f, 0.0f), x);
        case 7: return DirectionsWithin(Vector3(p.x, p.y, p.z, 0.0f), Vector3(q.x, q.y, q.z, 0.0f), x);
        // Both directions are flattened into the markup's plane first, so only their angle within
        // that plane counts. An item whose normal has no length leaves them unchanged.
        case 25: {
            Vector3 n;
            MarkupItem::GetNormal(n, c.item, c.segment);
            return DirectionsWithin(OnPlane(Direction3(p), n), OnPlane(Direction3(q), n), x);
        }
        // The same measure in the plane across the instance's own row 1 axis, so a difference
        // along that axis is ignored.
        case 26: {
            const Vector3 forward = Direction3(PLAYER_ModelAxis(context.instance, 1));
            return DirectionsWithin(OnPlane(Direction3(p), forward), OnPlane(Direction3(q), forward), x);
        }
        // Bounds how far A lies above B by the third fall threshold of the player. Without a
        // player the threshold stays 0, and A may not be above B at all.
        case 27: {
            float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
            if (context.player != nullptr) context.player->GetFallDamageThresholds(0.0f, &t1, &t2, &t3);
            return p.z - q.z <= t3;
        }
        case 2:
        case 9: {
            // B seen from A against the instance's yaw (2) or the facing
            // the query took (9).
            const float yaw = context.instance != nullptr ? context.instance->rotation.z : 0.0f;
            // Type 9 falls back to the instance's yaw when the search has no query.
            const float heading = rule.type == 9 && context.query != nullptr ? context.query->facingHeading : yaw;
            return JUMPVAL_HeadingWithin(p, q, heading, x);
        }
        case 22: return JumpPath_BothWaysFree(c, context);
        case 10: return JumpRule_PathClear(p, q, c, context);
        case 11: {
            // A turning item is only jumped onto while it turns slower than x
            // degrees a time unit.
            if (!MarkupItem::IsAttachedToInstance(c.item)) return true;
            float limit = x;
            // Without the flag the limit comes from the item's tuning, and a missing tuning gives
            // 0.
            if ((rule.flags & kJumpRuleUseX) == 0) {
                const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(context.instance, c.item);
                limit = tuning != nullptr ? tuning->turnSpeedLimit : 0.0f;
            }
            // A turn speed equal to the limit still passes. A limit of 0 or less refuses an
            // attached item even when it is not turning.
            return limit > 0.0f && !(limit < JUMP_ItemTurnSpeed(c.item));
        }
        case 32:
        case 33: {
            const PlayerObjectData* data = PLAYER_GetObjectData(context.instance);
            // Types 32 and 33 select entries 0 and 1 of the drop limits. Without object data the
            // limit is 0, so A may not lie below B.
            const float limit = data != nullptr ? data->jumpDropLimits[rule.type - 32] : 0.0f;
            return p.z - q.z >= -limit;
        }
        case 35: {
            const Vector3 hp(p.x, p.y, 0.0f, 0.0f), hq(q.x, q.y, 0.0f, 0.0f);
            // A missing direction counts as an angle of 0 here, so any positive x passes; type 6
            // lets it pass whatever x is.
            if (qel::Vector3IsZero(hp) || qel::Vector3IsZero(hq)) return x > 0.0f;
            const float dot = qel::Vector3Dot(Normalized(hp), Normalized(hq));
            const float angle = std::acos(dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot));
            return x * kDegreesToRadians > angle;
        }
        case 41: return OnFlaggedPlayer(c.item);
        case 12: {
            // With x given, the arrival's vertical speed must be below x. Without it, only an
            // apex-mode jump is tested, and it must not arrive with a vertical speed below -1.
            if ((rule.flags & kJumpRuleUseX) != 0) return JUMPVAL_ArrivalVerticalSpeedBelow(c, context.baseArc, x);
            const JumpDescriptor* d = Descriptor(context);
            if (d == nullptr || (d->flags & kJumpApexMode) == 0) return true;
            return !JUMPVAL_ArrivalVerticalSpeedBelow(c, context.baseArc, -1.0f);
        }
        // Fails without an instance, and on equality.
        case 13: return context.instance != nullptr && x > INSTANCE_GetStoredVelocity(context.instance).z;
        case 14: return x > c.time;
        // The landing codes 15-21 read: 15 takes the one code (3) none of
        // the others names.
        case 15: return status == 3;
        case 16: return status == 4;
        // The whole group 5 to 11; types 19, 20 and 21 pick 6, 5 and 8 to 10 out of it, so one
        // landing can satisfy two of these rules.
        case 17: return status >= 5 && status <= 11;
        // Status 0 is also what a jump that does not classify its landings reports, so such a jump
        // passes type 18 and fails the other status types.
        case 18: return (status >= 0 && status <= 2) || status == 12;
        case 19: return status == 6;
        case 20: return status == 5;
        case 21: return status >= 8 && status <= 10;
        // The approach: any on markup whose tuning allows it, a ledge the
        // player can step onto past its corner, or a way in near enough the
        // markup's own.
        case 23: return ApproachTest(rule, c, context);
        case 29:
        case 30:
        case 31: return JumpRule_CornerTest(context.instance, rule.type, c, context);
        case 38: return BoxFaceReach(rule, c, context, p, q);
        case 39: return c.approachKind == kJumpApproachQuad;
        case 40: return c.approachKind == kJumpApproachEdge;
        case 24: return MarkupItem::IsAttachedToInstance(c.item);
        case 28:
            return context.instance != nullptr &&
                   qel::Vector3LengthXY(INSTANCE_GetStoredVelocity(context.instance)) > kJumpRuleMovingSpeed;
        case 34: return JUMPVAL_ClearanceAbove(c, x);
        // Measures how far p reaches along q's direction; q's length does not matter. With p =
        // (30, 40, 0) and q = (0, 2, 0) the reach is 40, which passes for x = 50. A reach against
        // q is negative and passes for any x of 0 or more.
        case 36: return x > qel::Vector3Dot(p, Normalized(q));
        case 37: {
            // The reach compares the two points with no given vector.
            Vector3 a, b;
            JUMP_GetReferencePoint(a, rule.pointA, c, context, Vector3());
            JUMP_GetReferencePoint(b, rule.pointB, c, context, Vector3());
            const Vector3 support = context.query != nullptr ? context.query->supportVelocity : Vector3();
            return JUMPVAL_HorizontalReach(a, b, c, support, x);
        }
        default:
            // Type 8, the types past the last, and the tests whose measure
            // this engine does not give yet.
            return false;
    }
}

}  // namespace

// The entries are bit numbers, not masks, and wrap at 16: 18 sets bit 2, just as 2 does. Bits are
// only added, so tags from several rules and sets accumulate on the candidate.
void JUMP_SetTagBits(JumpCandidate& candidate, const uint32_t* bits, uint32_t count) {
    for (uint32_t i = 0; bits != nullptr && i < count; ++i)
        candidate.destinationBits = static_cast<uint16_t>(candidate.destinationBits | (1u << (bits[i] % 16u)));
}

// Gives a position or a direction depending on `kind`. Most position kinds fall back to the
// instance's position when the item lacks what they need, so a test still gets a usable vector
// rather than an error.
Vector3& JUMP_GetReferencePoint(Vector3& out, int32_t kind, const JumpCandidate& c, const JumpRuleContext& context,
                                const Vector3& given) {
    const Vector3 position = InstancePosition(context);
    const JumpArc& arc = context.baseArc;
    switch (kind) {
        case 0: out = position; break;
        case 1: {
            const MarkupRecord* shape = MarkupItem::GetShapeRecord(c.item);
            if (shape == nullptr) {
                out = position;
                break;
            }
            out = Vector3(shape->centre[0], shape->centre[1], shape->centre[2], 0.0f);
            // An attached item's centre is relative to its owner and has to go through the world
            // matrix; a free item's centre is used as stored.
            if (MarkupItem::IsAttachedToInstance(c.item)) {
                const qel::Matrix4 world = MarkupItem::GetWorldMatrix(c.item);
                // A separate result keeps the transform from writing into the vector it is still
                // reading.
                Vector3 placed;
                qel::Matrix4TransformPoint(placed, world, out);
                out = placed;
            }
            break;
        }
        case 2: out = PolylinePoint(c.item, 0, position); break;
        // The point index runs one past the last segment index, so segmentCount is the polyline's
        // final vertex.
        case 3: out = PolylinePoint(c.item, c.item != nullptr ? c.item->segmentCount : 0, position); break;
        case 4: out = c.point + c.markupShift; break;
        case 5: out = given; break;
        case 6: {
            // On the player's screen: the point in its viewer's space, x and
            // y over the depth (a point at or behind the eye stays as it is).
            const Vector3 at = c.point + c.markupShift;
            qel::TransformPointByViewerCamera(out, context.instance, at);
            // Perspective division, with the depth kept in z: (2, 1, 4) becomes (0.5, 0.25, 4).
            // The check also avoids dividing by a depth of 0.
            if (out.z > 0.0f) out = Vector3(out.x / out.z, out.y / out.z, out.z, 0.0f);
            break;
        }
        // The facing controller's two angles: the body's yaw (8) and the
        // stick's heading in the world, turned half round (7).
        case 7:
            qel::Vector3FromHeading(out, (context.player != nullptr ? context.player->heading.inputHeading : 0.0f) -
                                             static_cast<float>(qel::kPi));
            break;
        case 8:
            qel::Vector3FromHeading(out, context.instance != nullptr ? context.instance->rotation.z : 0.0f);
            break;
        case 9: out = Normalized(PLAYER_ModelAxis(context.instance, 1)) * -1.0f; break;
        case 10: out = Normalized(PLAYER_ModelAxis(context.instance, 0)); break;
        case 11: MARKUP_GetFacingDirection(out, context.player, c.item, c.segment, c.point); break;
        case 12: out = given - c.point; break;
        // Where the attach point will be on the base arc at the candidate's time, as opposed to
        // kind 4, which is where the landing place will be.
        case 13: out = arc.PositionAt(c.time) + c.attachOffset; break;
        case 14: out = Normalized(Vector3(arc.velocity.x, arc.velocity.y, 0.0f, 0.0f)); break;
        case 15: out = Normalized(arc.velocity); break;
        case 16:
            // The vector from the instance to the start of the last segment. For a missing item
            // the fallback is the position itself, so the difference is zero.
            out = PolylinePoint(c.item, c.item != nullptr ? c.item->segmentCount - 1 : 0, position) - position;
            break;
        case 17: out = context.instance != nullptr ? INSTANCE_GetStoredVelocity(context.instance) : Vector3(); break;
        // The search keeps no reference item of its own: the given vector,
        // and the instance's row 1 for the item's normal.
        case 18: out = given; break;
        case 19: out = PLAYER_ModelAxis(context.instance, 1); break;
        case 20:
        case 21: {
            Vector3 nearest;
            float parameter = 0.0f;
            if (!MarkupItem_NearestPoint(context.player, c.item, c.point, nearest, parameter)) nearest = c.point;
            // Kinds 20 and 21 differ only in where the way starts: at the instance now, or at the
            // arc's start. Neither adds the attach offset.
            out = nearest - (kind == 20 ? position : arc.start);
            break;
        }
        case 25: {
            Vector3 centre;
            if (!JUMP_ItemQuadCentre(centre, c.item)) centre = c.point;
            // The same way as WayToLanding, but to the quad's centre; an item without a quad uses
            // the candidate's point, which makes the two equal.
            out = c.markupShift + centre - (arc.start + c.attachOffset);
            break;
        }
        // The markup point the attach code takes for a landing: the item's
        // nearest place to the candidate's point.
        case 26: {
            float parameter = 0.0f;
            if (!MarkupItem_NearestPoint(context.player, c.item, c.point, out, parameter)) out = c.point;
            break;
        }
        case 27: {
            // Only z carries meaning in this kind: a height to be used with the tests that compare
            // z.
            float h = context.player != nullptr ? context.player->m_fallStartZ + context.player->m_fallOffset : 0.0f;
            h += TuningHeight(context, c);
            out = Vector3(0.0f, 0.0f, h, 0.0f);
            break;
        }
        case 32: out = c.point + c.markupShift - Vector3(0.0f, 0.0f, TuningHeight(context, c), 0.0f); break;
        case 35:
        case 36:
        case 37: {
            // Row 3 of the camera transform is the eye's place and row 2 one of its axes. Kind 35
            // is the way from the eye to the candidate's unshifted point.
            const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(context.player);
            const Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
            if (kind == 35) out = c.point - eye;
            else if (kind == 36) out = Vector3(camera.m[2][0], camera.m[2][1], camera.m[2][2], 0.0f);
            else out = eye;
            break;
        }
        case 22:
        case 23:
        case 24: {
            out = WayToLanding(c, context);
            // Kind 24 keeps the length of the way, while 22 and 23 reduce it to a unit vector.
            // When the way is zero, 23 stays zero and 22 takes the launch yaw's direction instead.
            if (kind == 24) break;
            if (!qel::Vector3IsZero(out)) {
                qel::Vector3Normalize(out);
            } else if (kind == 22) {
                qel::Vector3FromHeading(out, context.query != nullptr ? context.query->launchYaw : 0.0f);
            }
            break;
        }
        case 28: out = arc.start + c.attachOffset; break;
        case 29: {
            const Vector3 support = context.query != nullptr ? context.query->supportVelocity : Vector3();
            // The start as if it drifted with the support during the flight: a start of (0, 0,
            // 100), a support velocity of (2, 0, 0) and a time of 30 give (60, 0, 100) before the
            // attach offset.
            out = arc.start + support * c.time + c.attachOffset;
            break;
        }
        case 30: {
            const MarkupItem* attached = context.player != nullptr ? context.player->m_support : nullptr;
            // Tries the vertices of the markup the player is attached to, then the candidate's
            // quad centre, then the instance's position. Each later choice overwrites whatever a
            // failed vertex search left in `out`.
            if (attached == nullptr || !NearestVertex(out, attached, c.point)) out = QuadCentrePlusShift(c, position);
            break;
        }
        // Moves the point only by the gap between the two times; when they are equal it is the
        // candidate's point, without markupShift.
        case 31: out = c.point + c.markupVelocity * (c.arrivalTime - c.time); break;
        case 33: out = QuadCentrePlusShift(c, position); break;
        case 34: {
            Vector3 a, b;
            if (c.item == nullptr || !MarkupItem::GetSegment(c.item, c.segment, a, b)) {
                out = position;
                break;
            }
            // The nearer end of the candidate's segment, the first one on a tie.
            out = qel::Vector3LengthSquared(a - c.point) <= qel::Vector3LengthSquared(b - c.point) ? a : b;
            break;
        }
        case 38: out = Vector3(0.0f, 0.0f, 1.0f, 0.0f); break;
        case 39: {
            // A planar item: the way from the reference point to the quad's
            // nearest point to where the landing place will be; every other
            // item its facing.
            const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(context.instance, c.item);
            JumpQuadFrame quad;
            if (tuning != nullptr && tuning->kind == kMarkupTuningQuad &&
                JUMP_GetItemQuadFrame(c.item, quad, static_cast<float>(tuning->quadMargin))) {
                // The quad is taken as it stands and the point as it will be at the arrival; the
                // clamp in JUMP_NearestQuadPoint keeps the target on the quad.
                out = JUMP_NearestQuadPoint(quad, c.point + c.markupShift) - (arc.start + c.attachOffset);
            } else if (tuning != nullptr && tuning->kind == kMarkupTuningQuad) {
                out = position;
            } else {
                MARKUP_GetFacingDirection(out, context.player, c.item, c.segment, c.point);
            }
            break;
        }
        default: out = position; break;
    }
    // Several kinds copy vectors whose w is not known here, so it is cleared once for all of them.
    out.w = 0.0f;
    return out;
}

bool JumpRule_Test(const JumpRule& rule, JumpCandidate& candidate, const JumpRuleContext& context,
                   const Vector3& point) {
    // An inactive rule passes before negation is looked at and sets no tags.
    if ((rule.flags & kJumpRuleActive) == 0) return true;
    // A type outside the known range counts as a failed test rather than an error.
    bool passed = rule.type >= 0 && rule.type <= kJumpRuleTypeLast && TestByType(rule, candidate, context, point);
    // Negation applies to that failure too, so a negated rule of an unknown or unsupported type
    // passes.
    if ((rule.flags & kJumpRuleNegate) != 0) passed = !passed;
    // Tags follow the final result: a negated rule sets its own when the underlying test failed.
    if (passed) JUMP_SetTagBits(candidate, rule.tags.IsNull() ? nullptr : rule.tags.Get(), rule.tagCount);
    return passed;
}

// All rules must pass. A missing, inactive or empty set gives false, not a pass by default,
// whereas a set whose rules are all inactive gives true. Rules that passed before a failure leave
// their tags on the candidate even though the set fails.
bool JumpRuleSet_Check(const JumpRuleSet* set, JumpCandidate& candidate, const JumpRuleContext& context,
                       bool strict) {
    if (set == nullptr || (set->flags & kJumpRuleSetActive) == 0) return false;
    if (set->ruleCount == 0 || set->rules.IsNull()) return false;
    // A candidate without an item has no landing point of its own to offer as the given vector, so
    // the set supplies one.
    const Vector3 point = candidate.item != nullptr
                              ? candidate.point
                              : Vector3(set->defaultPoint[0], set->defaultPoint[1], set->defaultPoint[2], 0.0f);
    bool passed = true;
    const JumpRule* rules = set->rules.Get();
    for (uint32_t i = 0; i < set->ruleCount; ++i) {
        if (JumpRule_Test(rules[i], candidate, context, point)) continue;
        passed = false;
        // In strict mode the first failure ends the check. Otherwise the remaining rules still
        // run, because they can add tags and fill in the landing status even though the result is
        // already false.
        if (strict) return false;
    }
    if (passed) JUMP_SetTagBits(candidate, set->tags.IsNull() ? nullptr : set->tags.Get(), set->tagCount);
    return passed;
}

void JUMP_LandingRulesOf(const JumpRuleContext& search, const MarkupItem* item, const JumpLandingRule*& rules,
                         int32_t& count) {
    rules = search.landingRules;
    count = rules != nullptr ? search.landingRuleCount : 0;
    // Rules given by the search win over the item's tuning, even when their count is 0. On the
    // early return below, `rules` is null and `count` 0.
    if (rules != nullptr) return;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(search.instance, item);
    if (tuning == nullptr || tuning->landingRulesEnabled == 0 || tuning->landingRules.IsNull()) return;
    rules = tuning->landingRules.Get();
    // The load check bounds the count by the object; more rules than an
    // int holds cannot lie inside one.
    count = static_cast<int32_t>(tuning->landingRuleCount);
}

// Returns 0 when the jump does not classify or no rules apply. Otherwise one ray serves all ground
// bands, and JUMP_FirstLandingStatus picks the code from the rules.
int32_t JUMP_ClassifyLanding(const JumpRuleContext& search, JumpCandidate& c) {
    const JumpDescriptor* d = Descriptor(search);
    if (d == nullptr || (d->flags & kJumpClassifyLandings) == 0) return 0;
    const JumpLandingRule* rules = nullptr;
    int32_t ruleCount = 0;
    JUMP_LandingRulesOf(search, c.item, rules, ruleCount);
    if (rules == nullptr || ruleCount <= 0) return 0;
    float low = kFarthest, high = -kFarthest;
    bool probes = false;
    for (int32_t i = 0; i < ruleCount; ++i) {
        const JumpLandingRule& rule = rules[i];
        if (rule.testType != kRuleGroundBand && rule.testType != kRuleGroundBandFacing) continue;
        probes = true;
        // Merges the bands into one range that covers them all: -200 to -50 and -20 to 30 become
        // -200 to 30, so the ray runs from 30 above the point to 200 below it, plus the margin at
        // each end.
        low = std::fmin(low, rule.low);
        high = std::fmax(high, rule.high);
    }
    JumpLandingContext landing;
    landing.baseArc = search.baseArc;
    landing.launchYaw = search.query != nullptr ? search.query->launchYaw : 0.0f;
    MARKUP_GetFacingDirection(landing.facing, search.player, c.item, c.segment, c.point);
    qel::Vector3SafeNormalize(landing.facing);
    landing.facing.w = 0.0f;
    if (probes) {
        Vector3 from = c.point + landing.facing * kJumpProbeAhead;
        Vector3 to = from;
        // Both heights are set from the landing point, so a slope in the facing moves the ray
        // sideways but not up or down.
        from.z = c.point.z + high + kJumpProbeMargin;
        to.z = c.point.z + low - kJumpProbeMargin;
        CollisionHit hit;
        // On a miss the probe fields of `landing` keep their initial values, and the candidate
        // keeps the ground drop it had.
        if (CollisionRayCast(kJumpProbeRayFlags, from, to, hit, search.instance)) {
            Vector3 ground = hit.position;
            // The ray meets the geometry, but the ground height wanted over water is that of its
            // surface.
            if (hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr &&
                hit.geometry->GetCollisionClass() == kWaterCollisionClass)
                WATER_GetSurfaceHeightOfGeometry(&ground, hit.geometry);
            landing.probeHit = true;
            landing.probeHitZ = ground.z;
            // Positive when the ground lies below the landing place: a point at 100 over ground at
            // 40 gives 60.
            c.groundDrop = c.point.z - ground.z;
        }
    }
    return JUMP_FirstLandingStatus(rules, ruleCount, c, landing);
}

// Only an upper bound: points level with the instance or below it pass as long as the two
// allowances are not negative. With the instance at 100, a state allowance of 20 and a step height
// of 30, points up to 150 pass. A missing player or object data adds 0.
bool JumpPath_StepAllowed(const Instance* instance, const Vector3& point) {
    if (instance == nullptr) return false;
    const Player* player = INSTANCE_GetPlayer(instance);
    const float state = player != nullptr ? player->GetSCPropertyFloat(kPropertyStepAllowance, 2) : 0.0f;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const float step = data != nullptr ? data->jumpStepHeight : 0.0f;
    return point.z <= instance->position.z + state + step;
}

// Tests direction b against the item; a is used only when b has no horizontal part. Without any
// direction, or without an item, nothing can stand in the way and the result is true.
bool JumpPath_IsFree(const Instance* instance, const JumpCandidate& c, const Vector3& a, const Vector3& b,
                     const Vector3& segStart, const Vector3& segEnd, const Vector3& point) {
    Vector3 d(b.x, b.y, 0.0f, 0.0f);
    if (std::fabs(d.x) <= kPathNoDirection && std::fabs(d.y) <= kPathNoDirection) d = Vector3(a.x, a.y, 0.0f, 0.0f);
    if (qel::Vector3IsZero(d)) return true;
    const MarkupItem* item = c.item;
    if (item == nullptr) return true;
    uint32_t kind = item->flags & 0xFFFF0000u;
    // The box bit overrides whatever the upper half holds.
    if ((item->flags & kPathBox) != 0) kind = kPathBox;
    for (uint32_t open : kPathOpenKinds)
        if (kind == open) return true;
    const Vector3 unit = Normalized(d);
    // Takes the normal of segment 0 whatever segment the candidate is on. Only its horizontal part
    // enters, so a tilted normal gives a smaller dot for the same heading.
    auto facingDot = [&]() {
        Vector3 n;
        MarkupItem::GetNormal(n, item, 0);
        return n.x * unit.x + n.y * unit.y;
    };
    switch (kind) {
        case kPathBox: return facingDot() < kPathBoxFacing;
        case kPathWallFacing: {
            const PlayerObjectData* data = PLAYER_GetObjectData(instance);
            const float degrees = data != nullptr ? static_cast<float>(data->pathFacingAngle) : 0.0f;
            // The jump must run against the normal within the object data's angle: at 60 degrees
            // the cosine is 0.5, so the facing dot has to be below -0.5.
            return std::cos(degrees * kDegreesToRadians) < -facingDot();
        }
        case kPathOneSided: {
            Vector3 w;
            // A quarter turn of the segment gives the direction in which it may be crossed. The
            // order of the ends matters: swapping them allows the other side instead.
            qel::Vector3RotateAboutZ(w, segEnd - segStart, 1.5707964f);
            return d.x * w.x + d.y * w.y > 0.0f;
        }
        case kPathWallProbe: {
            // Only a wall beside the item closes it, and only to a jump that
            // meets the wall rather than running along it.
            Vector3 wall;
            if (!INSTANCE_ProbeWallNormal(const_cast<Instance*>(instance), point, &wall, item)) return true;
            // Flattening the normal makes a sloping wall count by its compass direction alone; a
            // surface with no horizontal part does not close the way.
            wall.z = 0.0f;
            wall.w = 0.0f;
            if (qel::Vector3IsZero(wall)) return true;
            qel::Vector3Normalize(wall);
            return wall.x * unit.x + wall.y * unit.y < kPathAlongWall;
        }
        case kPathLedge: {
            // A ledge within step height that also passes the corner test is free from any
            // direction, so the angle is measured only for the rest.
            if (JumpPath_StepAllowed(instance, point) && MarkupCorner_TestAttach(AgentZero(instance), c, point))
                return true;
            qel::Matrix4 attach;
            MARKUP_GetAttachMatrix(instance, attach, item, c.along, point, false);
            Vector3 side(attach.m[1][0], attach.m[1][1], 0.0f, 0.0f);
            if (qel::Vector3IsZero(side)) return true;
            qel::Vector3Normalize(side);
            const float limit = qel::Vector3Length(c.markupVelocity) > kPathLedgeMovingSpeed ? kPathLedgeAcrossMoving
                                                                                            : kPathLedgeAcross;
            // The limit bounds one side only; a direction running against the side axis gives a
            // negative dot and passes.
            return side.x * unit.x + side.y * unit.y <= limit;
        }
        // Kinds not handled above, including combinations of upper bits, are free only for this
        // one markup type.
        default: return MarkupItem::GetMarkupType(item) == kPathAnyWayType;
    }
}

// Calls JumpPath_IsFree twice with the directions swapped, so that both the arc's horizontal
// launch direction and the straight way to the landing are tested. Each also stands in for the
// other when that one has no horizontal part.
bool JumpPath_BothWaysFree(const JumpCandidate& c, const JumpRuleContext& context) {
    Vector3 launch, way;
    JUMP_GetReferencePoint(launch, 14, c, context, Vector3());
    JUMP_GetReferencePoint(way, 22, c, context, Vector3());
    Vector3 start, end;
    // Without a segment both ends fall on the candidate's point. A one-sided item then has no
    // crossing direction and counts as closed.
    if (c.item == nullptr || !MarkupItem::GetSegment(c.item, c.segment, start, end)) start = end = c.point;
    // Moves the segment to where the item carries it during the flight; the point itself is passed
    // on unmoved.
    const Vector3 carried = c.markupVelocity * c.time;
    start = start + carried;
    end = end + carried;
    return JumpPath_IsFree(context.instance, c, way, launch, start, end, c.point) &&
           JumpPath_IsFree(context.instance, c, launch, way, start, end, c.point);
}

// Finds a clamped fraction along each edge independently, which gives the nearest point when the
// edges are perpendicular. With edges (100, 0, 0) and (0, 0, 50) from the origin, the point (130,
// 5, 20) gives fractions 1.3, clamped to 1, and 0.4, so the result is (100, 0, 20).
Vector3 JUMP_NearestQuadPoint(const JumpQuadFrame& quad, const Vector3& point) {
    auto along = [&](const Vector3& edge) {
        const float ll = qel::Vector3Dot(edge, edge);
        // An edge without length adds nothing, which also avoids dividing by 0.
        if (!(ll > 0.0f)) return 0.0f;
        const float t = qel::Vector3Dot(Direction3(point) - Direction3(quad.origin), edge) / ll;
        return std::isfinite(t) ? qel::FloatClamp(t, 0.0f, 1.0f) : 0.0f;
    };
    const Vector3 u = Direction3(quad.edgeU), w = Direction3(quad.edgeW);
    Vector3 out = Direction3(quad.origin) + u * along(u) + w * along(w);
    out.w = 0.0f;
    return out;
}

// Finds the bend nearest the candidate, decides whether it is an inner or an outer one, and
// compares the distance with the reach the tuning gives for that sort. Type 29 takes either, 30
// only inner and 31 only outer bends.
bool JumpRule_CornerTest(const Instance* instance, int32_t type, const JumpCandidate& c,
                         const JumpRuleContext& context) {
    constexpr int32_t kCornerMarkupType = 1;
    const MarkupItem* item = c.item;
    if (item == nullptr || MarkupItem::GetMarkupType(item) != kCornerMarkupType || item->segmentCount < 2) return false;
    // The inner vertex nearest the candidate's place along the item.
    const float along = std::isfinite(c.along) ? c.along : 0.0f;
    // The place along the item is counted in segments, so rounding gives the nearest vertex: 2.4
    // gives 2.
    int32_t vertex = static_cast<int32_t>(std::lround(along));
    // The polyline's two ends have a segment on one side only and cannot be bends. With 3
    // segments, a place of 0.2 rounds to 0 and is moved to vertex 1.
    if (vertex < 1) vertex = 1;
    if (vertex > item->segmentCount - 1) vertex = item->segmentCount - 1;
    Vector3 before, corner, after;
    if (!MarkupItem::GetPolylinePoint(before, item, vertex - 1) || !MarkupItem::GetPolylinePoint(corner, item, vertex) ||
        !MarkupItem::GetPolylinePoint(after, item, vertex + 1))
        return false;
    // Bends are judged in the horizontal plane; a polyline that only changes slope has none.
    Vector3 in(corner.x - before.x, corner.y - before.y, 0.0f, 0.0f);
    Vector3 out(after.x - corner.x, after.y - corner.y, 0.0f, 0.0f);
    // Repeated points, or a segment that runs straight up, leave no direction to compare.
    if (qel::Vector3IsZero(in) || qel::Vector3IsZero(out)) return false;
    in = Normalized(in);
    out = Normalized(out);
    // No bend: no corner.
    if (qel::Vector3Dot(in, out) > 0.9999f) return false;
    // A bend that turns toward the item's facing side is an inner corner.
    Vector3 facing;
    // Takes the facing of the segment leading into the bend, at the corner itself.
    MARKUP_GetFacingDirection(facing, context.player, item, vertex - 1, corner);
    // The change of direction points into the bend. Coming along (1, 0) and leaving along (0, 1)
    // gives (-1, 1): a facing of (0, 1) has a positive dot with it and makes an inner corner, (0,
    // -1) an outer one.
    const bool inner = (out.x - in.x) * facing.x + (out.y - in.y) * facing.y > 0.0f;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, item);
    // Without a tuning both reaches are 0, and only a point exactly on the corner passes.
    const float innerReach = tuning != nullptr ? static_cast<float>(tuning->innerBendReach) : 0.0f;
    const float outerReach = tuning != nullptr ? static_cast<float>(tuning->outerBendReach) : 0.0f;
    // Height counts here, although the bend itself was judged without it.
    const float distance = qel::Vector3Distance(Direction3(c.point), Direction3(corner));
    const bool withinInner = inner && distance <= innerReach;
    const bool withinOuter = !inner && distance <= outerReach;
    switch (type) {
        case 29: return withinInner || withinOuter;
        case 30: return withinInner;
        case 31: return withinOuter;
        default: return false;
    }
}
