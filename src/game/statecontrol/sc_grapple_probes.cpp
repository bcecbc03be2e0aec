/*
 * Casts rays around a hanging player and works on the rope's geometry to tell whether there is
 * something to brace on, swing into, land on or step onto. The probes fetch the player's grapple
 * hold, cast through PLAYER_GrappleRay and sort a hit by the angle of its normal. Contacts go back
 * through the caller's GrappleContact, and storing them on the player is left to the caller. The
 * one piece of player state changed here is the local swing velocity, refreshed by the ground
 * probe. The step-on test builds on the rope-supported test and fails when that does.
 */
#include "game/statecontrol/sc_grapple_probes.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "data/stream/stream_unit.h"
#include "game/player/grapple_contact.h"
#include "game/gear/grapple_rope.h"
#include "game/player/item_record.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_grapple_common.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "game/player/player_accessors.h"

using qel::Vector3;


namespace {

constexpr float kGameUnitsPerMetre = 316.05f;
constexpr float kWallAngleLow = 1.0471976f;    // pi / 3
constexpr float kWallAngleHigh = 2.0943952f;   // 2 pi / 3
constexpr float kGroundAngle = 1.0471976f;
constexpr float kReachPad = 79.0125f;
constexpr float kNoSegmentDistance = 1.1920929e-07f;
constexpr float kHeadingRayLength = 545.1863f;
constexpr float kStepOnPad = 31.605f;
constexpr float kSupportedPad = 31.605f;
constexpr float kSupportedSlack = 316.05f;
constexpr float kGrappleHalfPi = 1.5707964f;
constexpr float kGrappleDegreesToRadians = 0.017453292f;

float GrappleAngleFromUp(const Vector3& normal) {
    Vector3 n = normal;
    qel::Vector3Normalize(n);
    const float c = std::fmax(-1.0f, std::fmin(1.0f, n.z));
    return std::acos(c);
}

// Both vectors have to be of unit length. The clamp is there for rounding and would quietly turn a
// longer vector's product into an angle of 0 or pi.
float GrappleAngleBetween(const Vector3& a, const Vector3& b) {
    const float c = std::fmax(-1.0f, std::fmin(1.0f, qel::Vector3Dot(a, b)));
    return std::acos(c);
}

// The normal with its height taken off, normalised; false when it has none.
bool GrappleFlatNormal(const Vector3& normal, Vector3& out) {
    out = GrappleFlat(normal);
    if (!qel::Vector3CanNormalize(out)) return false;
    qel::Vector3Normalize(out);
    return true;
}

float GrappleHorizontalDistance(const Vector3& a, const Vector3& b) { return qel::Vector3LengthXY(qel::Vector3DiffXYZ(a, b)); }

void GrappleFill(GrappleContact& out, const Vector3& point, const Vector3& normal, int32_t count) {
    out.point = qel::Vector4(point.x, point.y, point.z, 0.0f);
    out.normal = qel::Vector4(normal.x, normal.y, normal.z, 0.0f);
    out.found = 1;
    out.count = count;
}

const PlayerObjectData* GrappleDataOf(const Instance* player) {
    return player != nullptr ? PLAYER_GetObjectData(player) : nullptr;
}

// The translation of bone matrix `index` when the instance has it.
bool GrappleBoneTranslation(const Instance* instance, int32_t index, Vector3& out) {
    // When the bone is missing, out is left as it was. PLAYER_GrappleRopeClearance counts on that
    // to keep the player's position as its start.
    if (instance->boneMatrices == nullptr || index < 0 || index >= INSTANCE_GetBoneCount(instance)) return false;
    const qel::Matrix4& m = instance->boneMatrices[index];
    out = Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

}  // namespace

bool PLAYER_GrappleRay(const Vector3& start, const Vector3& end, CollisionHit& hit, Instance* ignore) {
    if (!CollisionRayCast(kGrappleProbeRayFlags, start, end, hit, ignore)) return false;
    // A hit on a surface with these flags is reported as false although hit has been filled, and
    // nothing behind it is looked for. Callers that take false as an open way therefore treat such
    // surfaces as absent.
    return hit.GetSurfaceFlags(512, 64) == 0;
}

bool PLAYER_GrappleIsWallNormal(const Vector3& normal) {
    if (!qel::Vector3CanNormalize(normal)) return false;
    const float a = GrappleAngleFromUp(normal);
    return a > kWallAngleLow && a < kWallAngleHigh;
}

// The result goes to out and is also returned by value. A normal with all three parts near zero
// stands for no plane, and the vector then comes back unchanged; the rappel speed measures rely on
// that when no wall was found.
Vector3 VectorPlaneComponent(const Vector3& v, Vector3& out, const Vector3& n) {
    if (std::fabs(n.x) < qel::kVectorZeroEpsilon && std::fabs(n.y) < qel::kVectorZeroEpsilon &&
        std::fabs(n.z) < qel::kVectorZeroEpsilon) {
        out = Vector3(v.x, v.y, v.z);
        return out;
    }
    Vector3 u;
    qel::Vector3GetNormalized(v, u);
    const float length = qel::Vector3Length(v);
    const float theta = GrappleAngleBetween(u, n);
    Vector3 a, b;
    qel::Vector3Cross(a, n, u);
    qel::Vector3Cross(b, a, n);
    out = qel::Vector3ScaledXYZ(b, length * std::sin(theta));
    return out;
}

bool PLAYER_GrappleProbeSupport(const Vector3& direction, Instance* player, GrappleContact& out) {
    if (qel::Vector3IsZero(direction) || player == nullptr) return false;
    const GrappleHold hold = PLAYER_GetGrappleHold(player);
    if (hold.item == nullptr || hold.rope == nullptr || hold.hooked == nullptr) return false;
    const GrappleRope& rope = *hold.rope;
    const Vector3 s = rope.UserPoint(player);
    if (rope.anchorBody == nullptr) return false;
    const Vector3 toAnchor = qel::Vector3DiffXYZ(rope.anchorBody->GetPosition(), s);
    Vector3 a = GrappleFlat(toAnchor);
    if (qel::Vector3IsZero(toAnchor) || !qel::Vector3CanNormalize(a))
        a = PLAYER_Forward(player);
    else
        qel::Vector3Normalize(a);

    const PlayerObjectData* data = GrappleDataOf(player);
    Vector3 segment;
    // The reach is the level distance from the player to the support bone plus 79.0125. No object
    // data, no such bone or a distance of practically 0 puts the catch distance in its place
    // first.
    float reach = 0.0f;
    if (data != nullptr && GrappleBoneTranslation(player, data->grapple.supportSegment, segment))
        reach = GrappleHorizontalDistance(player->position, segment);
    if (reach < kNoSegmentDistance) reach = kGrappleCatchDistance;
    reach += kReachPad;
    if (reach <= 0.0f) return false;

    CollisionHit hit;
    const Vector3 end = s + qel::Vector3ScaledXYZ(direction, reach * 1.5f);
    if (!PLAYER_GrappleRay(s, end, hit, player) || !PLAYER_GrappleIsWallNormal(hit.normal)) return false;
    Vector3 n;
    if (!GrappleFlatNormal(hit.normal, n)) return false;
    // A wall facing the anchor's side gets a shorter reach, by the anchor's distance along the
    // wall's normal. With a reach of 200 and 50 along the normal, the wall must be nearer than
    // 150. A reach that drops below 0 accepts nothing.
    if (qel::Vector3Dot(n, a) > 0.0f) reach -= std::fabs(qel::Vector3Dot(toAnchor, n));
    if (!(GrappleHorizontalDistance(s, hit.position) < reach)) return false;
    GrappleFill(out, hit.position, n, 0);
    return true;
}

bool PLAYER_GrappleProbeWall(GrappleContact& out, Instance* player) {
    out.found = 0;
    out.count = 0;
    if (player == nullptr) return false;
    const GrappleHold hold = PLAYER_GetGrappleHold(player);
    if (hold.item == nullptr || hold.rope == nullptr || hold.rope->anchorBody == nullptr) return false;
    const GrappleRope& rope = *hold.rope;
    const Vector3 s = rope.UserPoint(player);
    Vector3 end;
    if (!rope.GetEndPoint(player, end)) return false;
    const float l = qel::Vector3Length(qel::Vector3DiffXYZ(end, s));
    // The point where the player would hang at rest: straight below the rope's end by the present
    // distance l. If the player hangs plumb already, bottom equals the start, and the level
    // distance test skips that ray.
    const Vector3 bottom(end.x, end.y, end.z - l);

    CollisionHit hit;
    Vector3 n;
    if (GrappleHorizontalDistance(s, end) > 0.0f && PLAYER_GrappleRay(s, bottom, hit, player) &&
        PLAYER_GrappleIsWallNormal(hit.normal)) {
        if (!GrappleFlatNormal(hit.normal, n)) return false;
        GrappleFill(out, hit.position, n, out.count + 1);
        return true;
    }
    Vector3 d = PLAYER_Forward(player);
    // Fallback when the way to the bottom meets no wall: four rays a quarter turn apart, starting
    // at the player. A wall counts if its plane passes within the catch distance of bottom, not of
    // the player.
    for (int32_t i = 0; i < 4; ++i) {
        if (PLAYER_GrappleRay(s, s + qel::Vector3ScaledXYZ(d, kHeadingRayLength), hit, player) &&
            PLAYER_GrappleIsWallNormal(hit.normal)) {
            Vector3 plane;
            qel::Vector3GetNormalized(hit.normal, plane);
            const float distance = std::fabs(qel::Vector3Dot(qel::Vector3DiffXYZ(bottom, hit.position), plane));
            if (distance < kGrappleCatchDistance && GrappleFlatNormal(hit.normal, n)) {
                GrappleFill(out, hit.position, n, out.count + 1);
                return true;
            }
        }
        qel::Vector3RotateAboutZ(d, d, kGrappleHalfPi);
    }
    return false;
}

bool PLAYER_GrappleProbeGround(Agent* agent, ConditionScratch*, const SCCondition*, float depth) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    if (owner == nullptr) return false;
    const Vector3 start = owner->position;
    CollisionHit hit;
    // Only the first surface met is judged. One tilted 60 degrees or more returns false straight
    // away, without the velocity refresh below.
    if (PLAYER_GrappleRay(start, Vector3(start.x, start.y, start.z - depth), hit, owner))
        return GrappleAngleFromUp(hit.normal) < kGroundAngle;
    Player* player = agent->player;
    const GrappleHold hold = PLAYER_GetGrappleHold(owner);
    if (player != nullptr && hold.item != nullptr && hold.rope != nullptr && hold.rope->m_userBody != nullptr)
        player->m_localSwingVelocity = qel::Vector4(player->RotateToLocal(Vector3(player->m_swingVelocity)));
    return false;
}

bool PLAYER_GrappleRopeSupported(Agent* agent, ConditionScratch*, const SCCondition*) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    if (owner == nullptr) return false;
    const GrappleHold hold = PLAYER_GetGrappleHold(owner);
    Vector3 end;
    if (hold.item == nullptr || hold.rope == nullptr || !hold.rope->GetEndPoint(owner, end)) return false;
    const PlayerObjectData* data = GrappleDataOf(owner);
    const float hang = data != nullptr ? data->grapple.hangHeight : 0.0f;
    const float d = qel::Vector3Length(qel::Vector3DiffXYZ(end, owner->position));
    // The rope must hang nearly upright for its length. With a hang height of 100 and an end 1000
    // away, the left side loses 131.605 and the right side is 683.95, so the end has to be more
    // than 815.555 above the player.
    return (end.z - owner->position.z) - (hang + kSupportedPad) > d - kSupportedSlack;
}

bool PLAYER_GrappleStepOnTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    if (owner == nullptr || agent->player == nullptr) return false;
    const GrappleHold hold = PLAYER_GetGrappleHold(owner);
    if (hold.item == nullptr || hold.rope == nullptr) return false;
    if (!PLAYER_GrappleRopeSupported(agent, scratch, item)) return false;
    const Player* player = agent->player;
    const float heading =
        player->m_stateControl != nullptr ? player->m_stateControl->moveStick.stickWorldHeading : owner->rotation.z;
    Vector3 m;
    qel::Vector3FromHeading(m, heading);
    m.w = 0.0f;
    Vector3 end;
    if (!hold.rope->GetEndPoint(owner, end)) return false;
    const Vector3 pos = owner->position;
    Vector3 g = GrappleFlat(qel::Vector3DiffXYZ(end, pos));
    const float d = qel::Vector3Length(g);
    if (!qel::Vector3CanNormalize(g)) return false;   // the end straight above: no way to step
    qel::Vector3Normalize(g);
    const PlayerObjectData* data = GrappleDataOf(owner);
    // Without object data both limits are 0 and no angle or absolute cosine can be below them, so
    // the test fails in either branch.
    const float angle = data != nullptr ? data->grapple.stepOnAngle * kGrappleDegreesToRadians : 0.0f;
    const float faceCosine = data != nullptr ? data->grapple.stepOnFaceCosine : 0.0f;
    CollisionHit hit;
    if (!PLAYER_GrappleRay(pos, pos + qel::Vector3ScaledXYZ(g, d + kStepOnPad), hit, owner))
        return GrappleAngleBetween(g, m) < angle;
    Vector3 h;
    qel::Vector3GetNormalized(hit.normal, h);
    Vector3 away;
    qel::Vector3Negate(away, h);
    away.w = 0.0f;
    // With a surface in the way two things must hold: the cosine between its normal and the way is
    // under the limit, where head-on gives 1, and the heading points into the surface, within the
    // allowed angle of its reversed normal.
    return std::fabs(qel::Vector3Dot(h, g)) < faceCosine && GrappleAngleBetween(away, m) < angle;
}

Vector3& PLAYER_GetSwingVelocity(Instance* player, Vector3& out) {
    out = Vector3();
    if (player == nullptr) return out;
    const GrappleHold hold = PLAYER_GetGrappleHold(player);
    // The sources are tried in order: the rope's user body, the player's world velocity, then the
    // stored velocity if that is zero. A user body at rest returns zero and doesn't fall through
    // to the others.
    if (hold.rope != nullptr && hold.rope->m_userBody != nullptr) {
        out = hold.rope->m_userBody->GetLinearVelocity();
        return out;
    }
    Player* p = INSTANCE_GetPlayer(player);
    if (p == nullptr) return out;
    out = p->GetWorldVelocity();
    if (qel::Vector3IsZero(out)) out = p->storedVelocity;
    return out;
}

// Without a rope or its end point this is 0, which the ledge measure reads as no room. The player
// must not be null once a rope is held, since its position is read directly.
float PLAYER_GrappleRopeClearance(Instance* player) {
    const GrappleHold hold = PLAYER_GetGrappleHold(player);
    if (hold.rope == nullptr) return 0.0f;
    Vector3 end;
    if (!hold.rope->GetEndPoint(player, end)) return 0.0f;
    Vector3 start = player->position;
    GrappleBoneTranslation(player, 1, start);
    CollisionHit hit;
    const Vector3 reached = PLAYER_GrappleRay(start, end, hit, player) ? hit.position : end;
    return qel::Vector3Distance(start, reached) / kGameUnitsPerMetre;
}
