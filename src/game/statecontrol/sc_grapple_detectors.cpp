// The grapple detectors: what the rope and the world around a hanging player
// offer to swing against, rappel along, land on or grab, and the rope rows
// that read the player's swing state.
#include <cmath>

#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/statecontrol/sc_grapple_conditions.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "game/player/player_accessors.h"

using qel::Vector3;
namespace {

constexpr float kQuarterPi = 0.78539819f;
constexpr float kLateralAngleHigh = 2.3561945f;   // 3 pi / 4
// These two bound the angle between a wall's normal and straight up. An upright wall measures 90
// degrees and may lean by just under 30 either way. PLAYER_GrappleIsWallNormal uses the same pair,
// so both files agree on what a wall is.
constexpr float kDetectorWallLow = 1.0471976f;     // 60 degrees
constexpr float kDetectorWallHigh = 2.0943952f;    // 120 degrees
constexpr float kWallPushOut = 31.605f;
constexpr float kLiftCeiling = -31.605f;
constexpr float kOverhangDrop = 316.05f;
constexpr float kOverhangRise = 79.0125f;
constexpr float kOverhangBodyClearance = 158.025f;
constexpr float kGameUnitsToCentimetres = 0.31640562415122986f;
constexpr float kDetectorHalfPi = 1.5707964f;

Player* DetectorPlayer(const Agent* agent) { return agent != nullptr ? agent->player : nullptr; }

// 0 for a floor, a quarter turn for an upright wall, pi for a ceiling. The clamp keeps rounding in
// z from handing acos a value outside its range, which would give NaN. The normal must have a
// length; callers test that first.
float UpAngle(const Vector3& normal) {
    Vector3 n;
    qel::Vector3GetNormalized(normal, n);
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, n.z)));
}

// Both limits are exclusive, so a unit normal passes while its z lies between -0.5 and 0.5. A
// normal with z 0.6 measures about 53 degrees and is too flat to be a wall.
bool DetectorWall(const Vector3& normal) {
    if (!qel::Vector3CanNormalize(normal)) return false;
    const float a = UpAngle(normal);
    return a > kDetectorWallLow && a < kDetectorWallHigh;
}

// Overwrites whatever contact the slot held. The measures call it as their last step before
// returning 1, which is what leaves a slot alone when a detector fails. The slot's count is not
// touched, unlike in GrappleFill.
void Store(GrappleContact& slot, const Vector3& point, const Vector3& normal) {
    slot.point = qel::Vector4(point.x, point.y, point.z, 0.0f);
    slot.normal = qel::Vector4(normal.x, normal.y, normal.z, 0.0f);
    slot.found = 1;
}

bool HasRope(const Agent* agent) { return agent->owner != nullptr && GrappleHoldOf(agent).rope != nullptr; }
bool HasAttachedRope(const GrappleHold& hold) { return hold.rope != nullptr && hold.hooked != nullptr; }

uint32_t Flags(const Agent* agent) {
    const Player* p = DetectorPlayer(agent);
    return p != nullptr ? p->m_grappleFlags : 0;
}

// ---- measures ----

int32_t MeasureGroundShort(Agent* agent) {
    // The probe ignores its scratch and item arguments, so null is passed for both. It isn't a
    // pure query: when its ray finds nothing it may also refresh the player's local swing
    // velocity.
    const PlayerObjectData* data = GrappleData(agent);
    if (!HasRope(agent) || data == nullptr) return 0;
    return PLAYER_GrappleProbeGround(agent, nullptr, nullptr, data->grappleGroundProbeShort) ? 1 : 0;
}

int32_t MeasureGroundLong(Agent* agent) {
    const PlayerObjectData* data = GrappleData(agent);
    if (!HasRope(agent) || data == nullptr) return 0;
    return PLAYER_GrappleProbeGround(agent, nullptr, nullptr, data->grappleGroundProbeLong) ? 1 : 0;
}

// The contact is filled into a local and dropped: this condition answers yes or no and leaves the
// player's wall slot as it was.
int32_t MeasureWall(Agent* agent) {
    if (!HasRope(agent)) return 0;
    GrappleContact found;
    return PLAYER_GrappleProbeWall(found, agent->owner) ? 1 : 0;
}

int32_t MeasureSupport(Agent* agent) {
    Player* player = DetectorPlayer(agent);
    if (player == nullptr || !HasRope(agent) || player->GetSwingPlane().valid == 0) return 0;
    const qel::Vector4& n = player->GetSwingPlane().normal;
    GrappleContact found;
    if (!PLAYER_GrappleProbeSupport(Vector3(-n.x, -n.y, -n.z), agent->owner, found)) return 0;
    Store(player->m_grappleLateralWall, GrapplePointOf(found), GrappleNormalOf(found));
    return 1;
}

// Casts two rays from the upper body, 45 degrees to each side of the facing, and takes the first
// wall that passes all tests. A hit has to lie beside the player, be touched by the rope's user
// body and be near enough at right angles.
int32_t MeasureLateralWall(Agent* agent) {
    Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    const PlayerObjectData* data = GrappleData(agent);
    Instance* owner = agent->owner;
    // Without a user body no wall can be found touching it.
    if (player == nullptr || owner == nullptr || hold.rope == nullptr || hold.rope->m_userBody == nullptr ||
        data == nullptr)
        return 0;
    const float lateral = data->grappleLateralReach;
    // The rays run diagonally, so they need more length than the allowed distance. With a lateral
    // reach of 100, a wall parallel to the facing at distance 100 is met after about 141 units,
    // and the ray is 150 long.
    const float reach = lateral * 1.5f;
    const Vector3 start = GrappleUpperBodyPoint(owner);
    const Vector3 facing = PLAYER_Forward(owner);
    for (int32_t i = 0; i < 2; ++i) {
        Vector3 direction;
        qel::Vector3RotateAboutZ(direction, facing, static_cast<float>(i) * kDetectorHalfPi - kQuarterPi);
        CollisionHit hit;
        if (!CollisionRayCast(kGrappleProbeRayFlags, start, start + qel::Vector3ScaledXYZ(direction, reach), hit,
                              owner))
            continue;
        if (!DetectorWall(hit.normal)) continue;
        Vector3 n;
        qel::Vector3GetNormalized(hit.normal, n);
        Vector3 flat(n.x, n.y, 0.0f);
        if (!qel::Vector3CanNormalize(flat)) continue;
        qel::Vector3Normalize(flat);
        const float side = std::acos(std::fmax(-1.0f, std::fmin(1.0f, qel::Vector3Dot(flat, facing))));
        // The angle is 90 degrees for a wall parallel to the facing, 180 for one straight ahead
        // and 0 for one whose normal points the way the player faces. Keeping 45 to 135 leaves
        // only walls beside the player.
        if (!(side > kQuarterPi && side < kLateralAngleHigh)) continue;
        // The rope's user body must touch the wall: behind its plane pushed
        // out a little.
        const Vector3 plane = hit.position + qel::Vector3ScaledXYZ(n, kWallPushOut);
        if (!(qel::Vector3Dot(qel::Vector3DiffXYZ(hold.rope->m_userBody->GetPosition(), plane), n) < 0.0f)) continue;
        // The distance along the wall's normal is compared here, not the longer way along the
        // diagonal ray. The ray's spare length can therefore find a wall that this line still
        // refuses as too far.
        if (!(qel::Vector3Dot(qel::Vector3DiffXYZ(start, hit.position), n) < lateral)) continue;
        Store(player->m_grappleLateralWall, hit.position, flat);
        return 1;
    }
    return 0;
}

int32_t MeasureRopeSupport(Agent* agent) {
    if (!HasRope(agent)) return 0;
    return PLAYER_GrappleRopeSupported(agent, nullptr, nullptr) ? 1 : 0;
}

// The overhang along the swing plane: above the player's upper body (moved
// by the lift) nothing back along the plane, then something below that.
int32_t OverhangOnPlane(Agent* agent, const Player& player, const PlayerObjectData& data, Vector3 s) {
    const Vector3 n = Vector3(player.GetSwingPlane().normal);
    Vector3 inPlane;
    VectorPlaneComponent(Vector3(player.m_swingVelocity), inPlane, n);
    // Three times the vertical part of the in-plane velocity, then bounded. A vertical part of -50
    // gives -150; +50 gives 150, which is cut to -31.605. The object data's minimum is applied
    // last, so a minimum of -100 turns -150 into -100 and wins wherever the two bounds disagree.
    float lift = 3.0f * inPlane.z;
    lift = std::fmin(lift, kLiftCeiling);
    lift = std::fmax(lift, data.grapple.overhangLiftMinimum);
    s.z += lift;
    const Vector3 end = s - qel::Vector3ScaledXYZ(n, data.grappleOverhangPlaneLength);
    CollisionHit hit;
    if (CollisionRayCast(kGrappleProbeRayFlags, s, end, hit, agent->owner)) return 0;
    // Taking the lift off again brings the second ray back by the amount the start was moved: with
    // a lift of -100 it climbs 100 units from the end of the first ray.
    const Vector3 below(end.x, end.y, end.z - lift);
    return CollisionRayCast(kGrappleProbeRayFlags, end, below, hit, agent->owner) ? 1 : 0;
}

// Tries four headings a quarter turn apart, beginning with the facing, and takes the first wall
// whose height lies far enough under the rope's user body. A heading that fails a test is passed
// over, and the result slot changes on success only.
int32_t OverhangAround(Agent* agent, Player& player, const PlayerObjectData& data, const GrappleRope& rope, Vector3 s) {
    Instance* owner = agent->owner;
    s.z += data.grappleOverhangRaise;
    Vector3 d = PLAYER_Forward(owner);
    for (int32_t i = 0; i < 4; ++i, qel::Vector3RotateAboutZ(d, d, kDetectorHalfPi)) {
        CollisionHit wall;
        if (!CollisionRayCast(kGrappleProbeRayFlags, s, s + qel::Vector3ScaledXYZ(d, data.grappleOverhangLength), wall,
                              owner))
            continue;
        if (wall.GetSurfaceFlags(512, 64) != 0 || !DetectorWall(wall.normal)) continue;
        Vector3 n;
        qel::Vector3GetNormalized(wall.normal, n);
        // Steps 31.605 units behind the wall's face, so that the upright ray below runs through
        // the wall's own footprint instead of grazing its surface.
        const Vector3 p = wall.position - qel::Vector3ScaledXYZ(n, kWallPushOut);
        CollisionHit top;
        float h = wall.position.z;
        // This ray travels upward, from 316.05 below the wall hit to 79.0125 above it. If it meets
        // nothing, h stays at the height of the wall hit.
        if (CollisionRayCast(kGrappleProbeRayFlags, Vector3(p.x, p.y, p.z - kOverhangDrop),
                             Vector3(p.x, p.y, p.z + kOverhangRise), top, owner))
            h = top.position.z;
        if (rope.m_userBody == nullptr) return 0;
        // The height found has to be more than 158.025 units under the user body: with the body at
        // 1000, an h of 840 passes and 842 doesn't.
        if (!(h < rope.m_userBody->GetPosition().z - kOverhangBodyClearance)) continue;
        Store(player.m_grappleResult, Vector3(wall.position.x, wall.position.y, h), n);
        return 1;
    }
    return 0;
}

int32_t MeasureOverhang(Agent* agent) {
    Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    const PlayerObjectData* data = GrappleData(agent);
    if (player == nullptr || agent->owner == nullptr || hold.item == nullptr || hold.rope == nullptr || data == nullptr)
        return 0;
    const Vector3 s = GrappleUpperBodyPoint(agent->owner);
    // A valid swing plane selects the route that stores nothing, so after a yes the result slot
    // may still hold an earlier contact.
    if (player->GetSwingPlane().valid != 0) return OverhangOnPlane(agent, *player, *data, s);
    return OverhangAround(agent, *player, *data, *hold.rope, s);
}

int32_t MeasureNearOverhang(Agent* agent) {
    const Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.rope == nullptr || hold.rope->m_userBody == nullptr) return 0;
    const GrappleContact& slot = player->m_grappleOverhang;
    if (slot.found == 0) return 0;
    const Vector3 offset = qel::Vector3DiffXYZ(hold.rope->m_userBody->GetPosition(), GrapplePointOf(slot));
    // This is the distance to the slot's endless plane, on either side of it, not to the stored
    // point. A body far along the overhang's face still counts as near.
    return std::fabs(qel::Vector3Dot(offset, GrappleNormalOf(slot))) < kGrappleCatchDistance ? 1 : 0;
}

// Bit 0x10 has to be set before the way bit counts. The results are codes, 16 with the way bit and
// 32 without; 0 stands for no attached rope or no bit 0x10, and matches neither climb comparison.
int32_t ClimbDirection(Agent* agent, uint32_t wayBit) {
    const uint32_t f = Flags(agent);
    if (!HasAttachedRope(GrappleHoldOf(agent)) || (f & 0x10u) == 0) return 0;
    return (f & wayBit) != 0 ? 16 : 32;
}
int32_t MeasureClimb(Agent* agent) { return ClimbDirection(agent, 0x20u); }
int32_t MeasureClimb2(Agent* agent) { return ClimbDirection(agent, 0x40u); }

bool ClimbCase(const SCCondition* item, int32_t value) {
    const int32_t c = SCCond_GetComparison(item);
    return GrappleNegated(item, (c == 165 && value == 16) || (c == 166 && value == 32));
}

// The wall slot, else the lateral-wall slot, while found; null otherwise.
const GrappleContact* WallOrLateral(const Player& player) {
    if (player.m_grappleContact.found != 0) return &player.m_grappleContact;
    if (player.m_grappleLateralWall.found != 0) return &player.m_grappleLateralWall;
    return nullptr;
}

int32_t MeasureWallPlaneSpeed(Agent* agent) {
    const Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.rope == nullptr || hold.rope->m_userBody == nullptr) return 0;
    const GrappleContact* slot = WallOrLateral(*player);
    if (slot == nullptr) return 0;
    Vector3 inPlane;
    VectorPlaneComponent(Vector3(player->m_swingVelocity), inPlane, GrappleNormalOf(*slot));
    // The row compares in centimetres, so the length is converted first: 316.05 game units become
    // about 100.
    return SCCond_SaturatedInt(qel::Vector3Length(inPlane) * kGameUnitsToCentimetres);
}

// The band of a speed: 156 below the first limit, 157 below the second,
// 158 below the third, else 159. Equal limits leave their band empty.
int32_t SpeedBand(const PlayerObjectData* data, float speed) {
    // Missing object data counts as the slowest band. The limits are tried in order and the first
    // match wins, so they must not descend: with 100, 100 and 200 a speed of 100 skips 157 and
    // gives 158.
    if (data == nullptr) return 156;
    const float* limits = data->grapple.rappelSpeedBands;
    if (speed < limits[0]) return 156;
    if (speed < limits[1]) return 157;
    if (speed < limits[2]) return 158;
    return 159;
}

int32_t MeasureRappelSpeed(Agent* agent) {
    const Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.item == nullptr || !HasAttachedRope(hold)) return 0;
    const GrappleContact* slot = WallOrLateral(*player);
    // A zero normal makes VectorPlaneComponent hand the velocity back whole, so a player touching
    // no wall is judged by full speed.
    const Vector3 n = slot != nullptr ? GrappleNormalOf(*slot) : Vector3();
    Vector3 inPlane;
    VectorPlaneComponent(Vector3(player->m_swingVelocity), inPlane, n);
    return SpeedBand(GrappleData(agent), qel::Vector3Length(inPlane));
}

// The in-plane rope velocity against the in-plane rope direction (mesial)
// or across it (lateral), on the wall slot's plane only.
int32_t RappelComponent(Agent* agent, bool lateral) {
    // Unlike MeasureRappelSpeed, this doesn't fall back to the lateral-wall slot, so the two can
    // work in different planes while only that slot is found.
    const Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || hold.item == nullptr || !HasAttachedRope(hold)) return 0;
    const Vector3 n = player->m_grappleContact.found != 0 ? GrappleNormalOf(player->m_grappleContact) : Vector3();
    Vector3 anchor;
    if (!hold.rope->GetEndPoint(agent->owner, anchor)) return 0;
    Vector3 d;
    VectorPlaneComponent(qel::Vector3DiffXYZ(anchor, hold.rope->UserPoint(agent->owner)), d, n);
    qel::Vector3Normalize(d);
    Vector3 axis = d;
    if (lateral) {
        qel::Vector3Cross(axis, d, n);
        qel::Vector3Normalize(axis);
    }
    Vector3 v;
    VectorPlaneComponent(Vector3(player->m_swingVelocity), v, n);
    // The sign is dropped: up and down the rope, or left and right of it, fall in the same band at
    // equal speed.
    return SpeedBand(GrappleData(agent), std::fabs(qel::Vector3Dot(v, axis)));
}
int32_t MeasureRappelLateral(Agent* agent) { return RappelComponent(agent, true); }
int32_t MeasureRappelMesial(Agent* agent) { return RappelComponent(agent, false); }

// Shared by the three speed rows. A comparison outside 156 to 159 is reported under the caller's
// name and treated as no match, which still goes through the negation. A measure of 0, for want of
// a rope, is no band code and matches nothing.
bool BandCase(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t (*measure)(Agent*),
              const char* name) {
    const int32_t band = SCCond_Measured(agent, scratch, measure);
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c >= 156 && c <= 159)
        r = band == c;
    else
        SCCond_Unhandled(name, c);
    return GrappleNegated(item, r);
}

// ---- the edge and ledge detectors ----

constexpr float kLedgeReach = 521.4825f;
constexpr float kLedgeDrop = 142.2225f;
constexpr float kLedgeFloorAngle = 0.5235988f;   // 30 degrees
constexpr float kLedgeClearance = 1.0f;          // metres of clear rope above the player

// The attach-target markup's segment direction at the stored position, else
// the player's stored surface direction; with the point the edge lies at
// (the attach target's point, else the stored surface point).
void EdgeOf(const Player& player, Vector3& point, Vector3& direction) {
    // The attach target wins over the stored surface whenever it names an item, and then both
    // point and direction come from it; the two sources are never mixed.
    if (const MarkupItem* target = player.m_jumpTarget.item) {
        MARKUP_GetAlongDirection(direction, &player, target, player.m_jumpTarget.position);
        point = Vector3(player.m_jumpTarget.point);
        return;
    }
    direction = Vector3(player.segmentDirection);
    direction.w = 0.0f;
    if (qel::Vector3CanNormalize(direction)) qel::Vector3Normalize(direction);
    point = Vector3(player.attachPoint);
}

int32_t MeasurePastEdge(Agent* agent) {
    Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    Instance* owner = agent->owner;
    if (player == nullptr || owner == nullptr || hold.rope == nullptr) return 0;
    Vector3 edge, d;
    EdgeOf(*player, edge, d);
    if (!qel::Vector3CanNormalize(d)) return 0;
    Vector3 r;
    if (!hold.rope->GetEndPoint(owner, r)) return 0;
    // The reference point is moved one catch distance along d, so a rope end slightly ahead of the
    // player still counts as behind. With d along x and the player at 0, an end with x under
    // kGrappleCatchDistance passes.
    const Vector3 c = owner->position + qel::Vector3ScaledXYZ(d, kGrappleCatchDistance);
    Vector3 toRope = qel::Vector3DiffXYZ(r, c);
    if (!qel::Vector3CanNormalize(toRope)) return 0;
    qel::Vector3Normalize(toRope);
    if (!(qel::Vector3Dot(toRope, d) < 0.0f)) return 0;
    Store(player->m_grappleResult, edge, d);
    return 1;
}

// The ledge ahead when no attach target names one: at a height between the
// object data's two ledge raises by the rope's climb speed, the way ahead
// is free and a floor lies under its end.
bool LedgeAhead(Agent* agent, const Player& player, const PlayerObjectData& data) {
    Instance* owner = agent->owner;
    const float top = data.grapple.maximumRopeSpeed;
    // The climb share is held between 0 and 1, and a top speed of 0 or less gives 0 instead of a
    // division. With raises of 100 and 300, a top speed of 400 and a climb of 200, t is 0.5 and h
    // is 200.
    const float t = top > 0.0f ? std::fmax(0.0f, std::fmin(1.0f, player.m_swingVelocity.z / top)) : 0.0f;
    const float h = data.grappleLedgeRaise[0] + (data.grappleLedgeRaise[1] - data.grappleLedgeRaise[0]) * t;
    Vector3 start = GrappleUpperBodyPoint(owner);
    start.z += h;
    const Vector3 end = start + qel::Vector3ScaledXYZ(PLAYER_Forward(owner), kLedgeReach);
    CollisionHit hit;
    if (CollisionRayCast(kGrappleProbeRayFlags, start, end, hit, owner)) return false;
    // Adding h to the drop cancels the raise, so for a level facing the ray ends 142.2225 units
    // below the unraised upper body point, however fast the player climbs.
    const Vector3 below(end.x, end.y, end.z - (h + kLedgeDrop));
    if (!CollisionRayCast(kGrappleProbeRayFlags, end, below, hit, owner)) return false;
    return qel::Vector3CanNormalize(hit.normal) && UpAngle(hit.normal) < kLedgeFloorAngle;
}

// The clearance test comes before both routes and binds them alike. An attach target then answers
// at once, without the rays of LedgeAhead; those run only when no target is set.
int32_t MeasureWallLedge(Agent* agent) {
    Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    const PlayerObjectData* data = GrappleData(agent);
    Instance* owner = agent->owner;
    if (player == nullptr || owner == nullptr || data == nullptr || !HasAttachedRope(hold)) return 0;
    if (!(PLAYER_GrappleRopeClearance(owner) > kLedgeClearance)) return 0;
    if (const MarkupItem* target = player->m_jumpTarget.item) {
        Vector3 d;
        MARKUP_GetAlongDirection(d, player, target, player->m_jumpTarget.position);
        Vector3 flat(d.x, d.y, 0.0f);
        if (qel::Vector3CanNormalize(flat)) qel::Vector3Normalize(flat);
        Store(player->m_grappleResult, Vector3(player->m_jumpTarget.point), flat);
        return 1;
    }
    if (!LedgeAhead(agent, *player, *data)) return 0;
    // LedgeAhead gives no contact back, so the one to store is borrowed from the slots, in the
    // order wall, lateral wall, overhang.
    const GrappleContact* slots[3] = {&player->m_grappleContact, &player->m_grappleLateralWall,
                                      &player->m_grappleOverhang};
    for (const GrappleContact* slot : slots) {
        if (slot->found == 0) continue;
        Store(player->m_grappleResult, GrapplePointOf(*slot), GrappleNormalOf(*slot));
        return 1;
    }
    // With no slot found the player's own position and facing stand in, so a yes always leaves the
    // result slot filled.
    Store(player->m_grappleResult, owner->position, PLAYER_Forward(owner));
    return 1;
}

int32_t MeasureSideOfPlane(Agent* agent) {
    const Player* player = DetectorPlayer(agent);
    const GrappleHold hold = GrappleHoldOf(agent);
    if (player == nullptr || !HasAttachedRope(hold)) return 0;
    // Whether there is a plane is read from its normal here, not from its valid mark: a zero
    // normal gives 0.
    const Vector3 n = Vector3(player->GetSwingPlane().normal);
    if (qel::Vector3IsZero(n)) return 0;
    // 2 is the side with a positive plane test and 1 the other; a value of exactly 0 counts as 1.
    return hold.rope->PlaneTest(agent->owner, n) > 0.0f ? 2 : 1;
}

}  // namespace

// ---- the detectors ----

bool PlayerSC_Grapple::GroundDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // A measure function receives the agent alone, so the reach can't be passed in and each reach
    // has a function of its own. Ids other than 204 take the short one.
    const bool v = SCCond_Measured(agent, scratch, item->id == 204 ? &MeasureGroundLong : &MeasureGroundShort) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::GroundDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::WallDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureWall) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::WallDetected] unhandled condition (%d) ---\n");
}

// Shares the lateral-wall slot with LateralWallDetected: whichever of the two succeeded last
// decides what the speed measures read from it.
bool PlayerSC_Grapple::SupportDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureSupport) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::SupportDetected] unhandled condition (%d) ---\n");
}

// The result slot is also written by the past-edge and overhang rows, so among these it holds the
// contact of the last to succeed.
bool PlayerSC_Grapple::WallLedgeDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureWallLedge) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::WallLedgeDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::LateralWallDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureLateralWall) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::LateralWallDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::RopeSupportDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureRopeSupport) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::RopeSupportDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::OverhangDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const bool v = SCCond_Measured(agent, scratch, &MeasureOverhang) != 0;
    return GrappleYesNo(item, v, "--- [PlayerSC_Grapple::OverhangDetected] unhandled condition (%d) ---\n");
}

bool PlayerSC_Grapple::RappelSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return BandCase(agent, scratch, item, &MeasureRappelSpeed, "[PlayerSC_Grapple::RappelSpeed]");
}

bool PlayerSC_Grapple::RappelLateralSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return BandCase(agent, scratch, item, &MeasureRappelLateral, "[PlayerSC_Grapple::RappelLateralSpeed]");
}

bool PlayerSC_Grapple::RappelMesialSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return BandCase(agent, scratch, item, &MeasureRappelMesial, "[PlayerSC_Grapple::RappelMesialSpeed]");
}

// ---- the rope rows ----

bool PSCCF_Rope_AnchorKind6(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const GrappleHold hold = GrappleHoldOf(agent);
    return GrappleYesNo(item, hold.rope != nullptr && hold.rope->anchorKind == 6, nullptr);
}

bool PSCCF_Rope_Flag10(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // This bit also gates both climb direction rows, which measure 0 while it is clear.
    return GrappleYesNo(item, HasRope(agent) && (Flags(agent) & 0x10u) != 0, nullptr);
}

bool PSCCF_Rope_StickLonger(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return GrappleYesNo(item, HasRope(agent) && (Flags(agent) & 0x200u) != 0, nullptr);
}

bool PSCCF_Rope_WallSlotValid(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = DetectorPlayer(agent);
    return GrappleYesNo(item, player != nullptr && HasRope(agent) && player->m_grappleContact.found != 0, nullptr);
}

bool PSCCF_Rope_NotFullLength(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const GrappleHold hold = GrappleHoldOf(agent);
    return GrappleYesNo(item, hold.rope != nullptr && hold.rope->m_totalLength < hold.rope->maxLength, nullptr);
}

bool PSCCF_Rope_PastEdge(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return GrappleYesNo(item, SCCond_Measured(agent, scratch, &MeasurePastEdge) != 0, nullptr);
}

bool PSCCF_Rope_NearOverhang(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return GrappleYesNo(item, SCCond_Measured(agent, scratch, &MeasureNearOverhang) != 0, nullptr);
}

bool PSCCF_Rope_ClimbDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return ClimbCase(item, SCCond_Measured(agent, scratch, &MeasureClimb));
}

bool PSCCF_Rope_ClimbDirection2(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return ClimbCase(item, SCCond_Measured(agent, scratch, &MeasureClimb2));
}

bool PSCCF_Rope_SwingSide(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = DetectorPlayer(agent);
    // A missing player reads as class 0 and so matches comparison 160.
    const int32_t cls = player != nullptr ? player->m_swingStickClass : 0;
    const int32_t c = SCCond_GetComparison(item);
    const bool r = (c == 160 && cls == 0) || (c == 161 && cls == 4) || (c == 162 && cls == 8) ||
                   (c == 163 && cls == 1) || (c == 164 && cls == 2);
    return GrappleNegated(item, r);
}

bool PSCCF_Rope_ClimbState(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const uint32_t f = Flags(agent);
    // Bit 0x4 is looked at first, so with both bits set the state is 1. Neither bit, or no player,
    // gives 0 and matches 160.
    const int32_t state = (f & 0x4u) != 0 ? 1 : (f & 0x8u) != 0 ? 2 : 0;
    const int32_t c = SCCond_GetComparison(item);
    return GrappleNegated(item, (c == 160 && state == 0) || (c == 163 && state == 1) || (c == 164 && state == 2));
}

bool PSCCF_Rope_WallPlaneSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_CompareInt(agent, item, SCCond_Measured(agent, scratch, &MeasureWallPlaneSpeed), 1);
}

bool PSCCF_Rope_LengthAtLeast(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const GrappleHold hold = GrappleHoldOf(agent);
    bool v = false;
    if (hold.item != nullptr && hold.rope != nullptr) {
        const bool second = (hold.rope->anchorFlags & kGrappleAnchorFlagSecondThreshold) != 0;
        // Two float thresholds lie side by side in the item's tuning; the anchor flag moves the
        // read on by 4 bytes to the second.
        const uint32_t at = kGrappleRopeTuningOffset + kGrappleTuningLengthThresholds + (second ? 4u : 0u);
        // The row holds while the rope's maximum length doesn't exceed the item's threshold: with
        // a threshold of 500 a maximum of 400 passes and 600 fails.
        v = PLAYER_GrappleItemFloat(hold.item, at, 0.0f) >= hold.rope->maxLength;
    }
    return GrappleYesNo(item, v, nullptr);
}

bool PSCCF_Rope_AnchorWithinReach(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const GrappleHold hold = GrappleHoldOf(agent);
    bool v = false;
    if (hold.item != nullptr && hold.rope != nullptr) {
        // The anchor is looked up again on each call and may be gone, which makes the row false.
        // The distance runs from the grapple item, not from the player, and exactly the maximum
        // still passes.
        if (const Instance* anchor = hold.rope->anchor.Get())
            v = qel::Vector3Distance(hold.item->position, anchor->position) <= hold.rope->maxLength;
    }
    return GrappleYesNo(item, v, nullptr);
}

bool PSCCF_Rope_SwingSideOfPlane(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Comparison 153 matches when there is no side at all, for want of a rope or a swing plane;
    // 154 and 155 match sides 1 and 2.
    const int32_t side = SCCond_Measured(agent, scratch, &MeasureSideOfPlane);
    const int32_t c = SCCond_GetComparison(item);
    return GrappleNegated(item, (c == 153 && side == 0) || (c == 154 && side == 1) || (c == 155 && side == 2));
}
