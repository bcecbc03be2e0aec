// Services the player's conditions share: predicates, the snap to a markup
// end or bend, the direction along the current segment, ladder rungs and
// the clearance probe.
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_condition_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/animation_data.h"
#include "anim/limb_ik.h"
#include "anim/limb_lock_controller.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/traversal/jump_query.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_services.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_accessors.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_handle.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

// A condition whose marker holds this value has its operand compared with the player's markup
// mode. With any other marker PSCCF_Markup_AttachKind goes by the comparison code instead.
constexpr int16_t kSourceMarkupMode = 661;
constexpr uint32_t kClearanceRayFlags = 2890215;
constexpr float kMarkupAboveMargin = 101.136f;
constexpr uint32_t kLedgeRayFlags = 1143738851;
constexpr uint32_t kLedgeRayFlagsCollisionMode = 2890215;
// These two are bits of the object data's ledgeProbeFlags: bit 0 lets plain faces count as ground,
// bit 1 lets geometries count whether or not their body is at rest.
constexpr uint16_t kLedgeFacesCount = 0x1;
constexpr uint16_t kLedgeAnyBodyCounts = 0x2;
constexpr float kRestingSpeed = 1.0f;
constexpr uint32_t kInstanceDisabled = 0x80000000u;
constexpr float kRadiansPerDegree = 0.017453292f;

bool AgentBool(Agent* agent, int32_t id) { return SCPROPERTY_GetBool(agent->GetPropertyValue(id)); }

// Asks through the player with 1 as the second argument, so the answer does not depend on which of
// the player's agents evaluates the condition. Without a player it is false.
bool AgentOneBool(Agent* agent, int32_t id) {
    return agent->player != nullptr && agent->player->GetSCPropertyBool(id, 1);
}

// A missing player or missing targeting reads the same as a clear bit, so a false result does not
// prove that targeting exists.
bool TargetingBit(Agent* agent, int32_t bit) {
    return agent->player != nullptr && agent->player->m_targeting != nullptr &&
           agent->player->m_targeting->TestFlag(bit);
}

}  // namespace

bool LinkBoolProperty222(Agent* agent) { return AgentBool(agent, 222); }
bool LinkBoolProperty358(Agent* agent) { return AgentBool(agent, 358); }
bool AgentOnePropertyBool274(Agent* agent) { return AgentOneBool(agent, 274); }
bool AgentOnePropertyBool270(Agent* agent) { return AgentOneBool(agent, 270); }
bool TargetingTestBit5(Agent* agent) { return TargetingBit(agent, 5); }
bool TargetingTestBit11(Agent* agent) { return TargetingBit(agent, 11); }
bool TargetingTestBit17(Agent* agent) { return TargetingBit(agent, 17); }
bool TargetingTestBit27(Agent* agent) { return TargetingBit(agent, 27); }
bool TargetingTestFlag32(Agent* agent) { return TargetingBit(agent, 32); }
bool TargetingModeIs4(Agent* agent) {
    return agent->player != nullptr && agent->player->m_targeting != nullptr && agent->player->m_targeting->mode == 4;
}

// Targeting counts as ready only when both its player and its owner are set; the object being
// there is not enough.
bool TargetingReadyTest(Agent* agent) {
    const PlayerTargeting* t = agent->player != nullptr ? agent->player->m_targeting : nullptr;
    return t != nullptr && t->player != nullptr && t->owner != nullptr;
}

bool PlayerFlagByteC(Agent* agent) { return agent->player != nullptr && agent->player->flagByteC != 0; }
bool PlayerDualAimByte(Agent* agent) { return agent->player != nullptr && agent->player->dualAimBytes[0] != 0; }
// Zero counts as not positive. Without a player this is false too, so false must not be read as
// "the value is above zero".
bool PlayerValueANotPositive(Agent* agent) { return agent->player != nullptr && agent->player->m_aimValueA <= 0.0f; }
bool PlayerValueBNotPositive(Agent* agent) { return agent->player != nullptr && agent->player->m_aimValueB <= 0.0f; }

// A player without a ridden vehicle gives 0, which a caller cannot tell from a stored 0. In this
// group of functions the view is read only after PLAYER_ReadRiddenVehicle has returned true.
float VehicleRecordFloat(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) ? view.a : 0.0f;
}

bool VehicleModeIs4Or6(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && (view.mode == 4 || view.mode == 6);
}
bool VehicleModeIs12(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && view.mode == 12;
}
float VehicleGroundSpeed(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) ? view.groundSpeed : 0.0f;
}

bool ActiveGearUsable(const Inventory* inventory, int32_t slot) {
    if (inventory == nullptr) return false;
    // Slot 255 stands for the list in use. The range test comes after this substitution, so it
    // also covers an inUseList that names no list, and SlotHasNonWeapon sees only valid indices.
    const int32_t s = slot == 255 ? inventory->inUseList : slot;
    return s >= 0 && s < kInventoryListCount && inventory->SlotHasNonWeapon(s);
}

bool MarkupPathCheckAttached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || item == nullptr) return false;
    const MarkupItem* markup = player->m_support;
    // The position is a local copy because the snap takes it by pointer; the player's stored
    // position must stay as it is, since this is only a test. The markup the player is on goes
    // before the jump target, and the position has to be switched together with the markup.
    float position = player->supportPosition;
    if (markup == nullptr) {
        markup = player->m_jumpTarget.item;
        position = player->m_jumpTarget.position;
    }
    if (markup == nullptr) return false;
    qel::Vector3 point;
    // The snapped point is dropped and only the success is used. Negation is not applied here;
    // PSCCF_Markup_AttachKind does that for its whole result.
    return MarkupSnapToEndOrBend(agent->owner, markup, &position, SCCond_GetComparison(item), &point);
}

// True when the player stands higher than the markup's higher end less the margin. The point at
// index segmentCount is the last one, as a line of n segments has n + 1 points. If either end
// cannot be read the answer is false.
bool MarkupTypeProbe(const Player* player, const MarkupItem* item) {
    if (player == nullptr || player->m_instance == nullptr || item == nullptr) return false;
    qel::Vector3 p0, pn;
    if (!MarkupItem::GetPolylinePoint(p0, item, 0) || !MarkupItem::GetPolylinePoint(pn, item, item->segmentCount))
        return false;
    // With ends at 300 and 500 the limit is 500 - 101.136 = 398.864: a player at height 400
    // passes, one at 398 does not.
    const float m = (p0.z > pn.z ? p0.z : pn.z) - kMarkupAboveMargin;
    char text[128];
    std::snprintf(text, sizeof text, "playerInstance: %f, markup[0].pos[2]: %f", player->m_instance->position.z, m);
    QEL_DPRINTF(g_dcSCCondition, "%s\n", text);
    return m < player->m_instance->position.z;
}

// The ray runs from the instance's position downward, by the object data's probe length. Only a
// static face or a box makes the result false; no hit, another kind of hit or no instance at all
// gives true. Without object data the length is 0.
bool ClearanceAbove(const Instance* instance, const Agent* agent) {
    if (instance == nullptr) return true;
    const float length = agent != nullptr && agent->objectData != nullptr ? agent->objectData->clearanceProbeLength : 0.0f;
    qel::Vector3 end = instance->position;
    end.z -= length;
    CollisionRayRecord ray;
    ray.start = instance->position;
    ray.end = end;
    if (!CollisionRayQuery(kClearanceRayFlags, ray, nullptr)) return true;
    return ray.hitKind != CollisionRayRecord::kHitStaticFace && ray.hitKind != CollisionRayRecord::kHitBox;
}

namespace {

float Length3(const qel::Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }

// Whether a ground hit of the ledge probe counts: faces with flag bit 0;
// geometries with bit 1, else only on a body at rest; never one of a
// disabled instance.
bool LedgeGroundCounts(const CollisionHit& hit, uint16_t flags) {
    if (hit.kind == CollisionHit::kFace) return (flags & kLedgeFacesCount) != 0;
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return false;
    // With the bit clear, a geometry must have a body whose linear and angular speeds are both
    // below the resting speed, so one without a body is refused. The negated comparisons also
    // refuse a speed that is not a number.
    if ((flags & kLedgeAnyBodyCounts) == 0) {
        const Body* body = hit.geometry->GetBody();
        if (body == nullptr || !(Length3(body->GetLinearVelocity()) < kRestingSpeed) ||
            !(Length3(body->GetAngularVelocity()) < kRestingSpeed))
            return false;
    }
    // A geometry that belongs to no instance passes; the disabled flag can only rule out one that
    // has an owner.
    const auto* record = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    return record == nullptr || record->owner == nullptr || (record->owner->flags & kInstanceDisabled) == 0;
}

}  // namespace

// Casts three rays in turn: low ahead to find the wall, high ahead to make sure the way over it is
// open, then down to find the ground on top. Each ray depends on the one before, and any failure
// returns false with `out` untouched. The owner is handed to every cast.
bool ForwardLedgeProbe(Agent* agent, qel::Vector3 out[2]) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    const PlayerObjectData* data = agent != nullptr ? agent->objectData : nullptr;
    if (owner == nullptr || data == nullptr || out == nullptr) return false;
    const uint32_t flags = gGT.playerCollisionMode != 0 ? kLedgeRayFlagsCollisionMode : kLedgeRayFlags;
    qel::Vector3 f;
    qel::Vector3FromHeading(f, owner->rotation.z);
    // The heading vector is brought to length 1 so that the reach and step below are true
    // distances; the test keeps the division from running on a zero length.
    if (!(Length3(f) > 0.0f)) return false;
    f = f * (1.0f / Length3(f));
    const qel::Vector3 p = owner->position;
    const qel::Vector3 stepVector(data->ledgeProbeStep[0], data->ledgeProbeStep[1], data->ledgeProbeStep[2]);
    const float step = Length3(stepVector);

    // The wall ahead, low.
    const qel::Vector3 lowStart(p.x, p.y, p.z + data->ledgeProbeLowHeight);
    CollisionHit hit;
    if (!CollisionRayCast(flags, lowStart, lowStart + f * data->ledgeProbeReach, hit, owner)) return false;
    // The wall's distance must be taken now, because the next casts reuse `hit`. With the wall 60
    // away and a step of 30, the high ray is 90 long and ends 30 beyond the wall's face.
    const float d = Length3(hit.position - lowStart);
    // Nothing in the way high, past the wall by the step.
    const qel::Vector3 highStart(p.x, p.y, p.z + data->ledgeProbeHighHeight);
    const qel::Vector3 highEnd = highStart + f * (step + d);
    if (CollisionRayCast(flags, highStart, highEnd, hit, owner)) return false;
    // Ground below the high ray's end.
    qel::Vector3 down = highEnd;
    // The drop is the difference of the two probe heights, so this ray ends level with the low
    // ray. Ground below that level is not found and the probe fails.
    down.z -= data->ledgeProbeHighHeight - data->ledgeProbeLowHeight;
    if (!CollisionRayCast(flags, highEnd, down, hit, owner) || !LedgeGroundCounts(hit, data->ledgeProbeFlags))
        return false;
    qel::Vector3 n = hit.normal;
    const float nl = Length3(n);
    // The normal's upward share is compared with the cosine of the steepest slope allowed: for 30
    // degrees it must exceed about 0.866. The length test comes first so that a zero normal is
    // refused before the division.
    if (!(nl > 0.0f) || !(n.z / nl > std::cos(data->ledgeProbeMaxSlope * kRadiansPerDegree))) return false;
    out[1] = hit.position;
    // Stepping back by `step` from the ground point gives a point over the wall's face at the
    // ground's height. In the example of 60 and 30, out[1] lies 90 ahead of the player and out[0]
    // 60 ahead.
    out[0] = hit.position - f * step;
    return true;
}

namespace {
constexpr uint32_t kWallJumpRayFlags = 2890215;
constexpr uint32_t kSurfaceProbeRayFlags = 1144787427;
constexpr uint32_t kJumpDescriptorNoWallJump = 0x10;
constexpr uint32_t kWallJumpIgnoredOwner = 0x10;
// The sign is turned so that the code below can subtract the fall and can use one magnitude for
// both the rising and the falling speed limits.
constexpr float kGravityPerFrame = -kInAirGravity;

const JumpDescriptor* PlayerJumpDescriptor(const Player* player) {
    return player != nullptr ? player->FindJumpDefinition(player->m_jumpTargetId) : nullptr;
}

bool HasBone1(const Instance* instance) {
    return instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 1;
}

// A zero vector gives a default vector instead of a division by zero.
qel::Vector3 Unit3(const qel::Vector3& v) {
    const float l = Length3(v);
    return l > 0.0f ? v * (1.0f / l) : qel::Vector3();
}
}  // namespace

// Predicts where the player will be after `frames` frames, as a straight run at the present speed
// plus the fall under gravity. The start is bone 1's position when that bone exists, else the
// instance's. Without an instance neither output is written, so callers check for one first.
void WallJumpTarget(const Player* player, qel::Vector3& start, qel::Vector3& end, int32_t frames) {
    const Instance* owner = player != nullptr ? player->m_instance : nullptr;
    if (owner == nullptr) return;
    const bool bone = HasBone1(owner);
    start = bone ? qel::Vector3(owner->boneMatrices[1].m[3][0], owner->boneMatrices[1].m[3][1],
                                owner->boneMatrices[1].m[3][2])
                 : owner->position;
    const qel::Vector3 motion(player->moveVector.x, player->moveVector.y, player->moveVector.z);
    const float speed = Length3(motion);
    const JumpDescriptor* descriptor = PlayerJumpDescriptor(player);
    qel::Vector3 d;
    const float launch = descriptor != nullptr
                             ? Length3(qel::Vector3(descriptor->launch[0], descriptor->launch[1], descriptor->launch[2]))
                             : 0.0f;
    // When the player moves faster than the jump's own launch speed by more than 0.1, the
    // instance's heading gives the direction; otherwise bone 1's orientation does. With a launch
    // of 20, a speed of 25 takes the heading and 20.05 the bone. Without a descriptor the bone is
    // used if it is there, and without the bone the heading is the only choice.
    if ((descriptor != nullptr && launch < speed - 0.1f) || !bone) {
        qel::Vector3FromHeading(d, owner->rotation.z);
    } else {
        d = qel::Vector3(-owner->boneMatrices[1].m[1][0], -owner->boneMatrices[1].m[1][1], 0.0f);
    }
    // The bone's axis was flattened to the horizontal, which shortens it, so the direction has to
    // be made a unit vector again before it is scaled by a distance.
    d = Unit3(qel::Vector3(d.x, d.y, d.z));
    const float n = static_cast<float>(frames);
    // The speed is the length of the whole move vector, so its vertical part adds to this distance
    // too. Ten frames at speed 20 reach 200 ahead.
    end = start + d * (n * speed);
    // The usual fall of half the gravity times the time squared: with a gravity of 1 per frame,
    // ten frames lower the end by 50.
    end.z -= n * n * (kGravityPerFrame * 0.5f);
}

// Kinds other than a static face or a box come out as usable here, so the caller has to filter the
// kind before it relies on this answer.
bool WallJumpProbeResultUsable(const CollisionRayRecord& hit) {
    if (hit.hitKind == CollisionRayRecord::kHitStaticFace) return hit.material == nullptr || hit.face >= 0;
    if (hit.hitKind == CollisionRayRecord::kHitBox)
        return hit.owner == nullptr || (hit.owner->flags & kWallJumpIgnoredOwner) == 0;
    return true;
}

bool WallJumpProbe(const Player* player, const CollisionRayRecord& hit) {
    const Instance* owner = player != nullptr ? player->m_instance : nullptr;
    const PlayerObjectData* data = PLAYER_StateData(player);
    if (owner == nullptr || data == nullptr) return false;
    const qel::Vector3 n = Unit3(hit.normal);
    // A wall is upright when its normal is nearly horizontal. With an angle of 10 degrees the
    // normal's vertical part must stay below about 0.174; the absolute value treats walls leaning
    // either way alike.
    if (!(std::fabs(n.z) < std::sin(data->wallJumpWallAngle * kRadiansPerDegree))) return false;
    // The velocity is the world's already; at rest the heading stands for it.
    qel::Vector3 h;
    qel::Vector3FromHeading(h, owner->rotation.z);
    h = Unit3(qel::Vector3(h.x, h.y, h.z));
    qel::Vector3 t(owner->motion[kInstanceMotionVelocity], owner->motion[kInstanceMotionVelocity + 1], 0.0f);
    // Only horizontal velocity counts. If both its parts are zero there is no direction to take,
    // and the heading is tested in its place.
    t = t.x != 0.0f || t.y != 0.0f ? Unit3(t) : h;
    // The negated dot product is 1 when moving straight at the wall and 0 when moving along it. An
    // allowed angle of 45 degrees therefore needs at least about 0.707. Velocity and heading have
    // limits of their own and both must pass.
    const auto facing = [&n](const qel::Vector3& v) { return -(n.x * v.x + n.y * v.y + n.z * v.z); };
    return facing(t) >= std::cos(data->wallJumpVelocityAngle * kRadiansPerDegree) &&
           facing(h) >= std::cos(data->wallJumpHeadingAngle * kRadiansPerDegree);
}

bool WallJumpAnticipate(const Player* player) {
    Instance* owner = player != nullptr ? player->m_instance : nullptr;
    const PlayerObjectData* data = PLAYER_StateData(player);
    if (owner == nullptr || data == nullptr) return false;
    const JumpDescriptor* descriptor = PlayerJumpDescriptor(player);
    if (descriptor != nullptr && (descriptor->flags & kJumpDescriptorNoWallJump) != 0) return false;
    const float vz = owner->motion[kInstanceMotionVelocity + 2];
    // The vertical speed has to lie in a window written in frames of gravity. With a gravity of 2,
    // 10 fall frames and 5 rise frames, speeds from -20 to 10 pass, both ends included.
    if (!(vz >= -kGravityPerFrame * data->wallJumpFallFrames && vz <= kGravityPerFrame * data->wallJumpRiseFrames))
        return false;
    qel::Vector3 start, end;
    WallJumpTarget(player, start, end, data->wallJumpProbeFrames);
    // The same path is tested at each height, raised at both ends, and every one must meet a
    // fitting wall. A single miss gives false, so a wall lower than the highest probe does not
    // count.
    for (const int32_t raise : data->wallJumpProbeHeights) {
        CollisionRayRecord hit;
        hit.start = start + qel::Vector3(0.0f, 0.0f, static_cast<float>(raise));
        hit.end = end + qel::Vector3(0.0f, 0.0f, static_cast<float>(raise));
        // The order matters: hitKind is looked at only after a successful query, and the kind is
        // filtered before WallJumpProbeResultUsable, which lets other kinds through.
        const bool found = CollisionRayQuery(kWallJumpRayFlags, hit, owner) &&
                           (hit.hitKind == CollisionRayRecord::kHitStaticFace ||
                            hit.hitKind == CollisionRayRecord::kHitBox) &&
                           WallJumpProbeResultUsable(hit) && WallJumpProbe(player, hit);
        if (!found) return false;
    }
    return true;
}

// Casts down from a raised point ahead of the owner, the direction being the negated second row of
// its root frame. The hit itself must be a geometry of collision class 2; when the cast reports a
// face or another class instead, the result is false.
bool WaterSurfaceProbe(Agent* agent) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    const PlayerObjectData* data = agent != nullptr ? agent->objectData : nullptr;
    if (owner == nullptr || data == nullptr) return false;
    const qel::Matrix4 frame = SC_InstanceRootFrame(owner);
    const qel::Vector3 ahead(-frame.m[1][0], -frame.m[1][1], -frame.m[1][2]);
    qel::Vector3 start = owner->position + ahead * data->surfaceProbeForward;
    start.z += data->surfaceProbeRaise;
    qel::Vector3 end = start;
    end.z -= data->surfaceProbeDepth;
    CollisionHit hit;
    if (!CollisionRayCast(kSurfaceProbeRayFlags, start, end, hit, owner)) return false;
    return hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr && hit.geometry->GetCollisionClass() == 2;
}

bool PSCCF_Markup_AttachKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* player = agent->player;
    // Without a player the mode is 0, so an operand of 0 then matches.
    const uint32_t mode = player != nullptr ? player->m_markupMode : 0;
    bool r = false;
    if (item->marker == kSourceMarkupMode) {
        r = static_cast<uint32_t>(SCCond_GetOperandInt(item, agent)) == mode;
    } else {
        const int32_t c = SCCond_GetComparison(item);
        switch (c) {
            // The four codes map onto phases 0 to 3 by subtracting 125, so 127 asks for phase 2.
            // They must stay consecutive.
            case 125: case 126: case 127: case 128: r = agent->motion.markupPhase == c - 125; break;
            case 135: case 136: case 137: case 141: r = MarkupPathCheckAttached(agent, scratch, item); break;
            case 138: r = mode == 2; break;
            case 139: r = mode == 1; break;
            case 140: r = mode == 4; break;
            default: r = false; break;
        }
    }
    // Negation comes last and covers the default case too: an unknown comparison is false, and
    // true when negated.
    return r != SCCond_IsNegated(item);
}

bool PSCCF_Markup_OnMovingMarkup(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const bool moving = agent->player != nullptr && MarkupItem::IsAttachedToInstance(agent->player->m_support);
    return moving != SCCond_IsNegated(item);
}

namespace {

constexpr int32_t kPropertyComboKey = 251;
constexpr int16_t kPropertyTypeInt = 14;

// An action of the step went down or was tapped this frame with the stick in
// the step's direction.
bool StepActionFires(Agent* agent, const PlayerMoveStep& step) {
    const Player* player = agent->player;
    if (player == nullptr || !player->IsInputEnabled() || player->m_stateControl == nullptr) return false;
    const InputController* controller = player->GetInputController();
    if (controller == nullptr || controller->actionMap == nullptr) return false;
    const int16_t* actions = step.actions.Get();
    for (uint32_t k = 0; k < step.actionCount; ++k) {
        const int32_t action = actions[k];
        // An action index outside the map's records is skipped rather than ending the search, so
        // the step's other actions still get their chance.
        if (action < 0 || action >= kInputActionRecords) continue;
        if ((controller->actionMap->actions[action].state & (kActionPressed | kActionTapped)) == 0) continue;
        // The direction is tested on its own scratch: the step is not a
        // condition of the transition and keeps nothing across stamps.
        ConditionScratch scratch;
        const SCCondition direction{0, 58, step.directionCase, 0, 0};
        if (PSCCF_MoveDirTest(agent, &scratch, &direction, player->m_stateControl->moveStick.AngleB())) return true;
    }
    return false;
}

}  // namespace

// Looks for a move row whose steps fit the keys played so far and whose step n, the one being
// performed, can be continued by the present input. Rows are tried in order and the first that
// fires decides. The tests run from the stored keys to the input, so the input is read only for
// rows that fit in every other way.
bool MoveSequenceMatch(const MoveSequenceHistory* history, Agent* agent, const SCState* state) {
    if (history == nullptr || agent == nullptr || state == nullptr || agent->objectData == nullptr) return false;
    const int32_t n = history->count;
    if (n <= 0 || n > MoveSequenceHistory::kCapacity) return false;
    const SCProperty* keyProperty = agent->GetPropertyValue(kPropertyComboKey);
    // A missing property or one of another type gives key 0, which then fits only a step whose key
    // is 0.
    const int32_t key =
        keyProperty != nullptr && keyProperty->type == kPropertyTypeInt ? static_cast<int32_t>(keyProperty->value) : 0;
    const PlayerObjectData* data = agent->objectData;
    const PlayerMoveRow* rows = data->moveRows.Get();
    for (uint32_t r = 0; r < data->moveRowCount; ++r) {
        const PlayerMoveRow& row = rows[r];
        // A row may be longer than the history, as it is matched by its beginning. One shorter
        // than n is dropped, which also keeps steps[n - 1] inside the row.
        if (row.enabled == 0 || row.stepCount == 0 || row.stepCount < static_cast<uint32_t>(n)) continue;
        const PlayerMoveStep* steps = row.steps.Get();
        bool keysMatch = true;
        // The history supplies only the first n - 1 keys. With three entries, steps 0 and 1 are
        // compared with it and step 2 with the current key property; with one entry this loop does
        // nothing.
        for (int32_t i = 0; i + 1 < n && keysMatch; ++i) keysMatch = steps[i].key == history->keys[i];
        if (!keysMatch) continue;
        const PlayerMoveStep& last = steps[n - 1];
        if (last.key != key || static_cast<uint16_t>(last.animationId) != state->animation.id) continue;
        // The window is open at its start and closed at its end: for 5 to 10, a time of exactly 5
        // fails and exactly 10 passes.
        if (!(last.windowStart < agent->timeInState && agent->timeInState <= last.windowEnd)) continue;
        if (StepActionFires(agent, last)) return true;
    }
    return false;
}

bool PSCCF_ComboInput(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return MoveSequenceMatch(&agent->motion.comboHistory, agent, agent->current) != SCCond_IsNegated(item);
}

// Words 0 and 1 hold seven bits each, highest first: type 1 sets 0x40 in word 0, type 7 sets 0x01,
// type 9 sets 0x40 in word 1. Types 8, 16 and 17 set all seven bits of words 0, 1 and 2. Bits are
// added to what is there, while any type outside 1 to 17 clears all three words.
void SetSelectionBits(uint32_t words[3], int32_t type) {
    if (type >= 1 && type <= 7) {
        words[0] |= 0x80u >> type;
    } else if (type == 8) {
        words[0] |= 0x7Fu;
    } else if (type >= 9 && type <= 15) {
        words[1] |= 0x80u >> (type - 8);
    } else if (type == 16) {
        words[1] |= 0x7Fu;
    } else if (type == 17) {
        words[2] |= 0x7Fu;
    } else {
        words[0] = words[1] = words[2] = 0;
    }
}

namespace {
// One value for the whole program, not one per player; the last call of SetGlobalFloat wins.
float g_globalFloat = 0.0f;
}  // namespace

void SetGlobalFloat(float value) { g_globalFloat = value; }
float GetGlobalFloat() { return g_globalFloat; }

void SetFlag200(uint32_t* flags, bool on) {
    if (flags == nullptr) return;
    if (on)
        *flags |= 0x200u;
    else
        *flags &= ~0x200u;
}

void RotateVectorToLocal(const Agent* agent, qel::Vector3& vector) {
    if (agent == nullptr || agent->owner == nullptr) return;
    const qel::Matrix4 frame = SC_InstanceRootFrame(agent->owner);
    // The copy is needed because each result uses all three old parts, and writing x first would
    // spoil y and z. Only the frame's rotation rows are used, so this suits directions and not
    // points.
    const qel::Vector3 v = vector;
    vector.x = v.x * frame.m[0][0] + v.y * frame.m[0][1] + v.z * frame.m[0][2];
    vector.y = v.x * frame.m[1][0] + v.y * frame.m[1][1] + v.z * frame.m[1][2];
    vector.z = v.x * frame.m[2][0] + v.y * frame.m[2][1] + v.z * frame.m[2][2];
}

bool PSCCF_FootSupport(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The support is fetched once and then kept in the scratch while the cache holds. Without a
    // player it is 0, the value comparison 19 asks for.
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch, agent->player != nullptr ? agent->player->GetFootSupport() : 0);
    const int32_t support = scratch->value;
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 15)
        r = support == 1;
    else if (c == 16)
        r = support == 2;
    else if (c == 19)
        r = support == 0;
    else {
        char text[128];
        std::snprintf(text, sizeof text, "--- PSCCF_FootSupport %d unhandled condition (%d) ---\n", support, c);
        QEL_DPRINTF(g_dcSCCondition, "%s", text);
        // An unhandled comparison returns before the negation, so it is false even for a negated
        // condition.
        return false;
    }
    return r != SCCond_IsNegated(item);
}

// Packs three sets of four limbs into one word, so that the scratch's single integer can cache
// them: bits 0 to 3 engaged, 4 to 7 reached, 8 to 11 without a surface. Limb i is bit i in each
// set.
int32_t PlayerSC_LimbLockSets(const LimbLockFacts facts[4]) {
    int32_t engaged = 0, reached = 0, unsupported = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t bit = 1 << i;
        if (facts[i].engaged) engaged |= bit;
        if (facts[i].reached) reached |= bit;
        // A limb that is being released has no use for a surface, so it is not reported as lacking
        // one.
        if (facts[i].noSurface && facts[i].limbState != kLimbReleasing) unsupported |= bit;
    }
    // The engaged set keeps only limbs still on their way. If limbs 0, 1 and 2 are engaged, 1 has
    // reached and 2 has no surface, the sets are 1, 2 and 4 and the word is 0x421.
    engaged &= ~(reached | unsupported);
    return engaged | reached << 4 | unsupported << 8;
}

bool PSCCF_FootLockWanted(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* player = agent->player;
    if (player == nullptr) return false;
    LimbLockFacts facts[4];
    bool any = false;
    for (int32_t i = 0; i < 4; ++i) {
        const qel::GenericLimbLockController* c = player->m_limbLockSlots[i];
        if (c == nullptr) continue;
        any = true;
        facts[i] = LimbLockFacts{c->IsEngaged(), c->GetReachedFlag(), c->HasNoSurface(), c->GetLimbState()};
    }
    // With no controller in any slot the condition is false even when negated.
    if (!any) return false;
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, PlayerSC_LimbLockSets(facts));
    const int32_t sets = scratch->value;
    int32_t set = 0;
    // The condition's id picks the set. From 0x421, id 53 gives 1 (limb 0), id 54 gives 6 (limbs 1
    // and 2, reached or without a surface), id 55 gives 2, and any other id gives 4.
    switch (item->id) {
        case 53: set = sets & 0xF; break;
        case 54: set = (sets >> 4 | sets >> 8) & 0xF; break;
        case 55: set = sets >> 4 & 0xF; break;
        default: set = sets >> 8 & 0xF; break;
    }
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    // Comparisons 15 to 18 ask for limbs 0 to 3, and 19 asks for an empty set.
    if (c >= 15 && c <= 18) {
        r = (set & 1 << (c - 15)) != 0;
    } else if (c == 19) {
        r = set == 0;
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "--- PSCCF_FootLockWanted 0x%08x unhandled condition (%d) ---\n",
                      static_cast<unsigned>(set), c);
        QEL_DPRINTF(g_dcSCCondition, "%s", text);
        return false;
    }
    return r != SCCond_IsNegated(item);
}

bool PSCCF_PoseCode(Agent* agent, ConditionScratch*, const SCCondition* item) {
    constexpr int16_t kSourcePose = 470;
    const bool r = item->marker == kSourcePose && agent->player != nullptr &&
                   SCCond_GetOperandInt(item, agent) == agent->player->poseWord;
    // A condition with another marker, or an agent without a player, counts as no match, so its
    // negated form is true.
    return r != SCCond_IsNegated(item);
}

// ---- Root offsets, alignment, jump points ----

const JumpDescriptor* Player::FindJumpDefinition(int32_t jumpId) const {
    const PlayerObjectData* data = PLAYER_StateData(this);
    return data != nullptr ? JUMP_FindDescriptor(data, jumpId) : nullptr;
}

// Finds the launch vector of the jump `kind`, turned by the player's heading when `world` is set.
// With a null `out` it only tells whether the jump is defined. `out` is written only on success,
// and without an instance the vector stays unturned even for `world`.
bool JumpPointTest(const Player* player, int32_t kind, bool world, qel::Vector3* out) {
    const JumpDescriptor* d = player != nullptr ? player->FindJumpDefinition(kind) : nullptr;
    if (d == nullptr) return false;
    qel::Vector3 v(d->launch[0], d->launch[1], d->launch[2], 0.0f);
    if (world && player->m_instance != nullptr) {
        qel::Vector3 turned;
        qel::Vector3RotateAboutZ(turned, v, player->m_instance->rotation.z);
        v = turned;
    }
    if (out != nullptr) *out = v;
    return true;
}

// ---- The movement controller's markup headings ----

namespace {

const Player* FilterPlayer(const MoveStickFilter* filter) {
    return filter != nullptr ? INSTANCE_GetPlayer(filter->owner) : nullptr;
}

float HeadingOf(const qel::Vector3& v) {
    // A vector without a horizontal part has no heading, so 0 is returned without asking for its
    // yaw.
    return v.x == 0.0f && v.y == 0.0f ? 0.0f : qel::Vector3ToYaw(qel::Vector3(v.x, v.y, 0.0f));
}

}  // namespace

float MoveControllerHeadingToMarkup(MoveStickFilter* filter) {
    if (filter == nullptr) return 0.0f;
    const Player* player = FilterPlayer(filter);
    if (player != nullptr && player->m_support != nullptr) {
        // The segment's direction is taken once, on the first call with a markup, and then held.
        // Later changes of the segment do not move the reference until a call without a markup has
        // cleared it.
        if (!filter->markupDirectionSet) {
            const qel::Vector4& d = player->segmentDirection;
            filter->markupDirection = qel::Vector3(d.x, d.y, d.z, 0.0f);
            filter->markupDirectionSet = true;
        }
    } else {
        filter->markupDirectionSet = false;
        filter->markupDirection = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Without a player on a markup the direction is zero and its heading 0, so the result is just
    // the wanted heading, wrapped.
    return qel::AngleWrapPi(filter->wantedHeading - HeadingOf(filter->markupDirection));
}

void MovementControllerStartTurn(MoveStickFilter* filter) {
    if (filter == nullptr || (filter->flags & kMoveStickFlagStartTurn) == 0) return;
    const Player* player = FilterPlayer(filter);
    if (player == nullptr) return;
    // The request is served once. It is cleared only after the player has been found, so a call
    // made without one leaves it pending.
    filter->flags &= ~kMoveStickFlagStartTurn;
    const qel::Vector4& d = player->segmentDirection;
    filter->wantedHeading = qel::AngleWrapTwoPi(HeadingOf(qel::Vector3(d.x, d.y, d.z, 0.0f)) + CameraViewValue(player));
}

float MarkupSideAngle(Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* owner = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || owner == nullptr || player->m_support == nullptr) return 0.0f;
    const qel::Vector4& ref = player->attachPoint;
    const float dx = owner->position.x - ref.x, dy = owner->position.y - ref.y;
    // An owner exactly above or on the attach point has no direction from it, and the angle is 0.
    if (!(dx * dx + dy * dy > 0.0f)) return 0.0f;
    qel::Vector3 f;
    qel::Vector3FromHeading(f, owner->rotation.z);
    // The signed angle from the owner's facing to the line that runs from the attach point to the
    // owner. An owner looking straight at the point therefore gets half a turn, not 0.
    float angle = std::atan2(f.x * dy - f.y * dx, f.x * dx + f.y * dy);
    // The point lies behind the owner when the direction from it runs along
    // the facing: fold the angle over the facing line.
    constexpr float kHalfTurn = 3.14159265f;
    // Facing (1, 0) with the owner at (1, 1) from the point gives a quarter of pi, folded to three
    // quarters. At (-1, 1), with the point ahead, the angle is three quarters already. The
    // result's size is thus never below a quarter turn, and its sign keeps the side.
    if (f.x * dx + f.y * dy > 0.0f) angle = angle > 0.0f ? kHalfTurn - angle : -kHalfTurn - angle;
    return qel::AngleWrapPi(angle);
}

// ---- Limb-lock rows, records, setters ----

void SelectLockRow(LimbLockRowDefinition* definition, int32_t row) {
    // A row outside the table, or one with no items counted, leaves the earlier selection fully in
    // place.
    if (definition == nullptr || definition->rows == nullptr || row < 0 || row >= definition->rowCount) return;
    const LimbLockRow& r = definition->rows[row];
    if (r.count <= 0) return;
    definition->currentRow = row;
    // All entries are cleared first, so that one the new row does not name cannot keep the data of
    // the row before.
    for (const LimbLockDefinition*& data : definition->entryData) data = nullptr;
    if (r.items == nullptr) return;
    for (int32_t i = 0; i < r.count; ++i) {
        const LimbLockRowItem& item = r.items[i];
        // Items naming an entry out of range are skipped; if two items name the same entry, the
        // later one stays. The data pointers are shared with the row table and not copied.
        if (item.entry >= 0 && item.entry < LimbLockRowDefinition::kEntries) definition->entryData[item.entry] = item.data;
    }
}

const qel::Vector3* RecordInstanceVector(const qel::InstanceHandle& record) {
    const Instance* instance = record.Get();
    // This points at the instance's own position, so it follows the instance as it moves and must
    // not be kept beyond the instance's life. A handle that gives no instance returns null.
    return instance != nullptr ? &instance->position : nullptr;
}

void SetPlayerCameraWord(Player* player, int32_t value) {
    if (player == nullptr) return;
    player->cameraWord = value;
}

float CameraViewValue(const Player* player) {
    CameraManager* manager = CAMERA_ManagerForPlayer(player);
    return manager != nullptr ? manager->GetCurrentCamera()->GetHeading() : 0.0f;
}

void CameraPositionOrTarget(const Player* player, qel::Vector3& out) {
    CameraManager* manager = player != nullptr ? player->m_cameraManager : nullptr;
    // The look point is used only while the game camera is the current one and has point 0 set.
    // Any other camera, or no manager, falls through to the position row of the camera transform.
    if (manager != nullptr && manager->GetCurrentCamera() == &manager->Game() && manager->Game().HasLookPoint(0)) {
        out = manager->Game().LookPoint(0);
        return;
    }
    const qel::Matrix4 m = CAMERA_GetInstanceCameraTransform(player != nullptr ? player->m_instance : nullptr);
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

Instance* EngagementHeldInstance(const Player* player, int32_t slot, int32_t recordId, bool any) {
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    if (inventory == nullptr || slot < 0 || slot >= kInventoryListCount) return nullptr;
    for (const ItemEntry& entry : inventory->lists[slot].entries) {
        Instance* item = entry.first.Get();
        if (item == nullptr) continue;
        const int32_t id = item->object != nullptr ? item->object->objectId : 0;
        // An id of 0 never matches, so items without an object are found only with `any`, and a
        // recordId of 0 finds nothing without it. With `any` the first entry whose handle still
        // gives an instance is returned.
        if (any || (id != 0 && id == recordId)) return item;
    }
    return nullptr;
}

void LinkedFlagSelect(LinkedFlagList* list, const Instance* object, bool on) {
    if (list == nullptr || list->entries == nullptr || object == nullptr) return;
    LinkedFlagEntry* own = nullptr;
    for (int32_t i = 0; i < list->count && own == nullptr; ++i)
        if (list->entries[i].object == object) own = &list->entries[i];
    // An object that is not in the list changes nothing, not even the other members of a group.
    if (own == nullptr) return;
    own->selected = on;
    // Switching off touches only the object's own entry, so a group may end with none selected.
    if (!on) return;
    // Within a group at most one entry stays selected. With A and B in group 1 and C in group 2,
    // selecting B clears A and leaves C alone.
    for (int32_t i = 0; i < list->count; ++i) {
        LinkedFlagEntry& e = list->entries[i];
        if (&e != own && e.group == own->group) e.selected = false;
    }
}
