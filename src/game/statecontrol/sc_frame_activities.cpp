// Agent 0's activities that frame the player's movement on markup and
// around engaged objects, run the state timer, use, collect and deliver
// engaged objects, ride a linked instance, probe ahead and switch the game
// camera's mode.
#include <cmath>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/containers/scratch.h"
#include "core/math/scalar.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/statecontrol/sc_combat_conditions.h"
#include "game/player/inventory.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_post_physics.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "instance/record/family_data.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "script/script_image.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/small/carryable_object.h"
#include "objects/small/engagement_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_state.h"
#include "objects/water/water_volume.h"
#include "physics/multibody_system.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_shared_routines.h"

namespace {

// Runs agent 0's state activities: small functions that take the agent, reach its player and act
// through the move controller, the engaged object, the linked ride, the part masks or the camera.
// Movement frames work in pairs: a begin pushes a turn limit and sets a frame, and the matching
// end pops that limit. Object uses read the carry word first, then post messages whose records
// come from the scratch ring. A ride installs an update callback on the agent, which runs until
// the link is gone and then undoes the ride's settings. The script-held slot, the last engagement
// and the co-op timer are shared file-wide state.
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;
constexpr int32_t kPropertyTurnLimit = 241;
constexpr int32_t kPropertyTimerLimit = 233;
constexpr int32_t kPropertyStoredSide = 360;
constexpr int32_t kPropertyPartMasks = 332;
constexpr int32_t kPropertyRideFlag8 = 345;
constexpr int32_t kPropertyRideFlag10 = 346;
constexpr int32_t kPropertyAttachOnRide = 347;
constexpr int32_t kPropertyProbeLength = 348;
// At a time multiplier of 1, one update adds 0.033333, so the timer counts in seconds at thirty
// updates a second.
constexpr float kFrameTimerStep = 33.333f * 0.001f;
constexpr int32_t kGearSlot = 10;
constexpr uint32_t kPartBit0 = 0x1, kPartBit1 = 0x2;
constexpr uint32_t kItemPlaying = 0x1, kItemLocked = 0x2, kItemUsedUp = 0x4, kItemKeptOut = 0x10;
constexpr int32_t kDeliverList = 15;
constexpr uint32_t kProbeFlags = 3936743;
constexpr float kWaterRaise = 3.1605f;
// Milliseconds, because it is added to the game time: a mark made at 10000 gives a co-op timer of
// 13500.
constexpr uint32_t kCoopTimerDelay = 3500;
constexpr int32_t kMessageNotify = 406;
constexpr int32_t kMessageTake = 391;
constexpr int32_t kMessagePickUp = 380;
constexpr int32_t kMessageStow = 426;
constexpr int32_t kMessageTakeOut = 393;
constexpr int32_t kMessageHandOver = 358;
constexpr int32_t kQueryEngagement = 85;
constexpr int32_t kItemProcessor = 4;

ScriptHeldSlot g_scriptHeld;
LastEngagement g_lastEngagement;
uint32_t g_coopTimer = 0;

Player* PlayerOf(Agent* agent) { return agent->player; }

// An agent without an owner counts as local. Otherwise the player is local as long as no
// remote-controlled network controller is active on its instance.
bool LocalPlayer(const Agent* agent) {
    return agent->owner == nullptr || PLAYER_ActiveController(agent->owner, InstanceNetworkController::kStateRemoteControlled) == nullptr;
}

// Row 3 of a bone matrix holds the translation. An instance without bone matrices falls back to
// its own position, so callers get a usable point either way.
qel::Vector3 Bone0Translation(const Instance* instance) {
    if (instance->boneMatrices != nullptr) {
        const qel::Matrix4& m = instance->boneMatrices[0];
        return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return instance->position;
}

// Property 241 in radians, or `fallback` when it is absent or not positive.
float TurnLimit(const Agent* agent, float fallback) {
    const float degrees = SCActivity_Float(agent, kPropertyTurnLimit, 0.0f);
    return degrees > 0.0f ? degrees * kDegrees : fallback;
}

float ObjectTurnLimit(const Agent* agent) {
    return agent->objectData != nullptr ? agent->objectData->moveFrameTurnLimit : 0.0f;
}

// Property 130's frame kind; false when it is absent or not a kind value.
bool FrameKind(const Agent* agent, int32_t* kind) {
    const SCProperty* p = agent->GetPropertyValue(kSCPropertyMoveFrame);
    if (p == nullptr || p->type != kSCPropertyTypeCode) return false;
    *kind = static_cast<int32_t>(p->value & 0xFF);
    return true;
}

// The query's answer is used as a pointer to the object's engagement properties. An object that
// answers with null gets id 0, and the messages and events still go out with that id.
int32_t EngagementId(Instance* object) {
    const auto* properties = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(object, kQueryEngagement));
    return properties != nullptr ? properties->id : 0;
}

// Takes a fresh record from the scratch ring for each call, so two messages posted by one activity
// do not share a record. Nothing here frees it; the ring owns the storage.
CarryPickupMessage* PickupRequest(Instance* player, float value) {
    auto* m = static_cast<CarryPickupMessage*>(qel::ScratchRing_Alloc(sizeof(CarryPickupMessage)));
    *m = CarryPickupMessage{{0, 0, 0}, value, player};
    return m;
}

// A carryable's item state is its carry word: held (its use animation
// plays), stowed (locked against another collect), handed on (used up),
// taken out (kept out of the inventory).
uint32_t ItemFlags(const Instance* item) {
    const CarryableObject* data = CARRY_Get(item);
    return data != nullptr ? data->carry : 0;
}

// The family-50 record's collect byte (+25).
bool Collectable(const Instance* item) {
    const auto* record = static_cast<const CarryObjectRecord*>(item->objectData);
    if (record == nullptr || !OBJDATA_Contains(item, record, sizeof(CarryObjectRecord))) return false;
    return record->noHoldAnim != 0;
}

}  // namespace

// The slot and the last engagement are returned by reference, so callers can change them in place.
// The co-op timer is returned as a copy and is set by PSCAF_MarkReplicaTimer.
ScriptHeldSlot& PLAYER_ScriptHeldSlot() { return g_scriptHeld; }
LastEngagement& PLAYER_LastEngagement() { return g_lastEngagement; }
uint32_t PLAYER_CoopTimer() { return g_coopTimer; }

// ---- the movement controller's frame ----

bool MoveFrame_PushLimit(MoveStickFilter* controller, float limitRadians) {
    if (controller == nullptr || controller->turnLimitCount >= MoveStickFilter::kTurnLimits) return false;
    controller->turnLimits[controller->turnLimitCount++] = limitRadians;
    return true;
}

// Drops the newest limit and does nothing to an empty stack. The heading offset is recomputed in
// either case, so input held across the change is read afresh.
void MoveFrame_Pop(MoveStickFilter* controller) {
    if (controller == nullptr) return;
    if (controller->turnLimitCount > 0) --controller->turnLimitCount;
    // Turns the mathematical angle of x and y into one measured from the y axis: (0, 1) gives pi/2
    // - pi/2 = 0, and (1, 0) gives pi/2 - 0 = pi/2.
    controller->headingOffset = qel::AngleWrapTwoPi(kPi / 2.0f - std::atan2(controller->y, controller->x));
}

// Builds the controller's frame from a forward vector, world up and a right vector derived from
// both, with the owner's bone 0 as origin. Forward is passed on as given, without being
// normalised.
void MoveFrame_Set(Agent* agent, const qel::Vector3& frame) {
    Player* player = PlayerOf(agent);
    MoveStickFilter* controller = player != nullptr ? player->MoveInput() : nullptr;
    if (controller == nullptr || agent->owner == nullptr) return;
    // This is frame x up, which lies flat whatever the slope of the frame: forward (0, 1, 0) gives
    // right (1, 0, 0).
    qel::Vector3 right(frame.y, -frame.x, 0.0f);   // frame x (0, 0, 1)
    const float length = std::sqrt(right.x * right.x + right.y * right.y);
    // A vertical or zero frame has no flat part. The test avoids a division by zero, and the right
    // vector then stays zero.
    if (length > 0.0f) right = qel::Vector3(right.x / length, right.y / length, 0.0f);
    controller->SetFrame(right, frame, qel::Vector3(0.0f, 0.0f, 1.0f), Bone0Translation(agent->owner));
}

void MoveFrame_AlongPlayerFrame(Agent* agent) {
    const Player* player = PlayerOf(agent);
    if (player == nullptr) return;
    const qel::Vector4& d = player->defaultFrameVector;
    MoveFrame_Set(agent, qel::Vector3(-d.x, -d.y, -d.z));
}

// Side 2 means facing against the segment, so the direction is flipped. Sides 0 and 1 use it as
// stored. Markup_ChooseSide must have set the side for the current segment first.
void MoveFrame_AlongSegment(Agent* agent) {
    const Player* player = PlayerOf(agent);
    if (player == nullptr) return;
    const qel::Vector4& d = player->segmentDirection;
    const float s = player->markupSide == 2 ? -1.0f : 1.0f;
    MoveFrame_Set(agent, qel::Vector3(d.x * s, d.y * s, d.z * s));
}

// Sorts the facing against the markup segment into along (1), against (2) or across (0), and
// stores an angle to match. MoveFrame_AlongSegment later reads the side.
void Markup_ChooseSide(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr || agent->owner == nullptr) return;
    // With property 360 on, the angle stored by the last choice stands in for the owner's heading,
    // so the choice then follows the stored side and not the body's present turn.
    const float heading =
        player->GetSCPropertyBool(kPropertyStoredSide, 2) ? player->markupSideAngle : agent->owner->rotation.z;
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, heading);
    float sx = player->segmentDirection.x, sy = player->segmentDirection.y;
    const float length = std::sqrt(sx * sx + sy * sy);
    // A segment without length in the ground plane gives no direction to compare with, so the
    // previous side and angle are kept. Written this way the test also rejects NaN.
    if (!(length > 0.0f)) return;
    sx /= length;
    sy /= length;
    // With both vectors at unit length this is the cosine of the angle between them: segment (0,
    // 1) against facing (0, -1) gives -1, hence side 2 and the angle pi.
    const float g = sx * facing.x + sy * facing.y;
    if (std::fabs(g) > kMarkupSideAlong) {
        player->markupSide = g < 0.0f ? 2 : 1;
        player->markupSideAngle = g < 0.0f ? kPi : 0.0f;
    } else if (std::fabs(g) < kMarkupSideAcross) {
        // (0, 0, 1) x segment, against the facing.
        const float crossDot = -sy * facing.x + sx * facing.y;
        player->markupSide = 0;
        player->markupSideAngle = crossDot > 0.0f ? -kPi / 2.0f : kPi / 2.0f;
    } else {
        // Between the two thresholds neither reading is clear. Keeping the last side stops the
        // frame from flipping back and forth while the player turns through this range.
        return;
    }
    player->markupSideAngle = qel::AngleWrapPi(player->markupSideAngle);
}

// ---- the frame states ----

void PSCAF_StampTime(Agent* agent) {
    if (Player* player = PlayerOf(agent)) {
        player->timeStamp[0] = gGT.gameTimeMs;
        player->timeStamp[1] = 0;
    }
}

// Pushes no turn limit, unlike PSCAF_BeginMoveFrame, so it needs no pop and can be run repeatedly
// without filling the controller's stack.
void PSCAF_FollowMarkup(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr || player->m_support == nullptr) return;
    // The controller's heading first, then the side, then the frame along
    // the markup on that side.
    if (MoveStickFilter* controller = player->MoveInput()) controller->UpdateHeading();
    Markup_ChooseSide(agent);
    MoveFrame_AlongSegment(agent);
}

// Picks the forward vector and the fallback turn limit by property 130's kind. Remotely driven
// players are left alone. PSCAF_EndMoveFrame reads the kind again to undo the push, so a change to
// one switch must be matched in the other.
void PSCAF_BeginMoveFrame(Agent* agent) {
    Player* player = PlayerOf(agent);
    int32_t kind = 0;
    if (player == nullptr || agent->owner == nullptr || !LocalPlayer(agent) || !FrameKind(agent, &kind)) return;
    MoveStickFilter* controller = player->MoveInput();
    switch (kind) {
    case 9: {
        MoveFrame_PushLimit(controller, TurnLimit(agent, ObjectTurnLimit(agent)));
        qel::Vector3 frame;
        if (agent->owner->boneMatrices != nullptr) {
            const qel::Matrix4& m = agent->owner->boneMatrices[0];
            // The frame's forward is bone 0's second row reversed. Without bone matrices the
            // owner's heading supplies it instead.
            frame = qel::Vector3(-m.m[1][0], -m.m[1][1], -m.m[1][2]);
        } else {
            qel::Vector3FromHeading(frame, agent->owner->rotation.z);
        }
        MoveFrame_Set(agent, frame);
        break;
    }
    case 80:
    case 92:
    case 99:
        MoveFrame_AlongPlayerFrame(agent);
        // Property 241 overrides the 45 degrees, about 0.785 radians: a value of 30 gives about
        // 0.524.
        MoveFrame_PushLimit(controller, TurnLimit(agent, 45.0f * kDegrees));
        break;
    case 81: {
        MoveFrame_PushLimit(controller, TurnLimit(agent, ObjectTurnLimit(agent)));
        qel::Vector3 normal(0.0f, 0.0f, 0.0f);
        if (player->m_support != nullptr) MarkupItem::GetNormal(normal, player->m_support, 0);
        // The support's normal is reversed, so forward points into the surface and not away from
        // it.
        MoveFrame_Set(agent, qel::Vector3(-normal.x, -normal.y, -normal.z));
        break;
    }
    case 82:
        // Without a support nothing is pushed or set. The end makes the same test before its pop,
        // which keeps the pushes and pops in step.
        if (player->m_support == nullptr) break;
        MoveFrame_PushLimit(controller, TurnLimit(agent, ObjectTurnLimit(agent)));
        MoveFrame_AlongSegment(agent);
        break;
    case 96:
        MoveFrame_AlongSegment(agent);
        MoveFrame_PushLimit(controller, TurnLimit(agent, 15.0f * kDegrees));
        break;
    default: {
        MoveFrame_PushLimit(controller, TurnLimit(agent, ObjectTurnLimit(agent)));
        const qel::Vector4& d = player->defaultFrameVector;
        MoveFrame_Set(agent, qel::Vector3(-d.x, -d.y, -d.z));
        break;
    }
    }
}

// Undoes PSCAF_BeginMoveFrame for the same kind. Kinds 80, 92, 99 and 96 set their frame once more
// before the pop; the rest, including 9 and 81, just drop the limit.
void PSCAF_EndMoveFrame(Agent* agent) {
    Player* player = PlayerOf(agent);
    int32_t kind = 0;
    if (player == nullptr || !LocalPlayer(agent) || !FrameKind(agent, &kind)) return;
    MoveStickFilter* controller = player->MoveInput();
    switch (kind) {
    case 80:
    case 92:
    case 99:
        MoveFrame_AlongPlayerFrame(agent);
        MoveFrame_Pop(controller);
        break;
    case 82:
        // The markup frame ends with its push undone.
        if (player->m_support != nullptr) MoveFrame_Pop(controller);
        break;
    case 96:
        MoveFrame_AlongSegment(agent);
        MoveFrame_Pop(controller);
        break;
    default:
        MoveFrame_Pop(controller);
        break;
    }
}

// Loads the timer from property 233, the number PSCAF_RunTimer reads as its limit. Counting
// therefore goes on if the loaded value is below the limit found when the timer runs.
void PSCAF_StartTimer(Agent* agent) { agent->motion.timer = SCActivity_Float(agent, kPropertyTimerLimit, 0.0f); }

void PSCAF_RunTimer(Agent* agent) {
    const Player* player = PlayerOf(agent);
    const float limit = player != nullptr ? player->GetSCPropertyFloat(kPropertyTimerLimit, 2)
                                          : SCActivity_Float(agent, kPropertyTimerLimit, 0.0f);
    float& t = agent->motion.timer;
    // A negative timer does not count, and one at or past the limit stands still. The last step
    // may overshoot: from 0 with a limit of 1.0, 30 steps reach about 0.99999, so a 31st takes it
    // to about 1.0333.
    if (t >= 0.0f && t < limit) t += gGT.timeMultiplier * kFrameTimerStep;
}

// Saves the velocity in world axes for later use. The motion record may be in the player's local
// axes, so it is converted first when the player says so.
void PSCAF_StoreEntryVelocity(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr || agent->owner == nullptr) return;
    const float* v = &agent->owner->motion[kInstanceMotionVelocity];
    qel::Vector3 world(v[0], v[1], v[2]);
    if (player->velocitySpaceLocal != 0) world = player->ToWorldAxes(world);
    // An exactly zero velocity is replaced by the last one recorded. A small but non-zero velocity
    // is kept as it is.
    if (world.x == 0.0f && world.y == 0.0f && world.z == 0.0f) world = player->lastVelocity;
    player->entryVelocity = qel::Vector4(world.x, world.y, world.z, 0.0f);
}

// ---- engaged objects ----

void PSCAF_ReleaseScriptHeld(Agent* agent) {
    if (g_scriptHeld.instance == nullptr) return;
    // The held object's script hears it let go, with what the script left
    // in the slot.
    const uint32_t args[2] = {static_cast<uint32_t>(g_scriptHeld.arguments[0]),
                              static_cast<uint32_t>(g_scriptHeld.arguments[1])};
    INSTANCE_RaiseScriptEvent(g_scriptHeld.instance, qel::kInstanceEventReleased, 2, args);
    if (Player* player = PlayerOf(agent))
        if (player->m_cameraManager != nullptr) player->m_cameraManager->ClearObjectCameraSettings();
    // The slot is emptied last, after its instance and arguments have been used. A second call
    // then finds no instance and returns at once.
    g_scriptHeld = ScriptHeldSlot{};
}

void PSCAF_NotifyEngaged(Agent* agent) {
    const Player* player = PlayerOf(agent);
    if (player != nullptr && player->engagedObject != nullptr) INSTANCE_PostMessage(player->engagedObject, kMessageNotify, 1);
}

// Gives the engaged carryable to the inventory, guided by its carry word. With 0x2 set nothing
// happens; with 0x4 set message 391 goes out first. A collectable item is then given and told to
// stow with message 426, while one that is not gets no further than 391.
void PSCAF_CollectEngaged(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    if (object == nullptr || CARRY_Get(object) == nullptr) return;
    const uint32_t flags = ItemFlags(object);
    if ((flags & kItemLocked) != 0) return;
    if ((flags & kItemUsedUp) != 0)
        INSTANCE_PostMessage(object, kMessageTake, reinterpret_cast<uintptr_t>(PickupRequest(agent->owner, 1.0f)));
    if (!Collectable(object)) return;
    if (player->m_inventory != nullptr) player->m_inventory->GiveItem(object, false, -1);
    INSTANCE_PostMessage(object, kMessageStow, reinterpret_cast<uintptr_t>(PickupRequest(agent->owner, 0.0f)));
}

void PSCAF_MarkReplicaTimer(Agent* agent) {
    // The use cooldown starts whoever drives the player.
    PlayerSC_StartUseCooldown();
    Player* player = PlayerOf(agent);
    const NetworkManagerPC* net = GetNetworkManager();
    if (player == nullptr || agent->owner == nullptr || net == nullptr || !net->IsInOnlineSession()) return;
    // The opposite of LocalPlayer's test: what follows applies to a player that another machine
    // drives in an online session.
    if (PLAYER_ActiveController(agent->owner, InstanceNetworkController::kStateRemoteControlled) == nullptr) return;
    player->replicaByte = 1;
    g_coopTimer = gGT.gameTimeMs + kCoopTimerDelay;
}

// ---- model part bits ----

void PSCAF_ApplyPartMasks(Agent* agent) {
    if (agent->owner == nullptr) return;
    uint32_t& mask = agent->owner->partMasks[0];
    // Clear is applied after set, so a bit in both masks ends up off: mask 0x4 with set 0x3 and
    // clear 0x1 becomes 0x7, then 0x6.
    mask = (mask | agent->motion.setMask) & ~agent->motion.clearMask;
}

// Applies the agent's masks like PSCAF_ApplyPartMasks, but lets the item in gear slot 10 and
// property 332 decide bits 0 and 1. With an item and no property, or another mode, the agent's
// masks are used unchanged.
void PSCAF_GearPartMasks(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (agent->owner == nullptr) return;
    uint32_t set = agent->motion.setMask, clear = agent->motion.clearMask;
    const bool hasItem = player != nullptr && player->m_inventory != nullptr &&
                         player->m_inventory->GetItemInstance(kGearSlot) != nullptr;
    bool found = false;
    const int32_t mode = player != nullptr ? player->GetSCPropertyInt(kPropertyPartMasks, 2, &found) : 0;
    // These cases work on the local copies and leave the agent's masks alone. Dropping the clear
    // mask matters because clear is applied last and would otherwise hide the bits again.
    if (!hasItem || (found && (mode == 0 || mode == 200))) {
        // Both bits show for this call only.
        set |= kPartBit0 | kPartBit1;
        clear = 0;
    } else if (found && mode == 201) {
        // Modes 201 and 202 write to the agent's own masks, so later mask activities keep the
        // choice. From empty masks, 201 gives set 0x1 and clear 0x2, which turns a mask of 0x2
        // into 0x1.
        agent->motion.clearMask |= kPartBit1;
        agent->motion.setMask |= kPartBit0;
        set = agent->motion.setMask;
        clear = agent->motion.clearMask;
    } else if (found && mode == 202) {
        agent->motion.clearMask |= kPartBit0;
        agent->motion.setMask |= kPartBit1;
        set = agent->motion.setMask;
        clear = agent->motion.clearMask;
    }
    uint32_t& mask = agent->owner->partMasks[0];
    mask = (mask | set) & ~clear;
}

// ---- grapple targets and linked rides ----

void PSCAF_GrabTarget(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr) return;
    if (player->engagedObject != nullptr)
        INSTANCE_PostMessage(player->engagedObject, kMsgPlayerAction,
                             reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(agent->owner, 6, static_cast<uint32_t>(-1))));
    PLAYER_SetRideLockedActions(player, false);
    PSCAF_AlignToEngagementMarker(agent);
}

// Starts the ride and hands it to PSCAF_RideLinkedUpdate. The settings are made even with no
// linked instance; the first update then finds the link gone and ends the ride.
void PSCAF_RideLinked(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    Instance* linked = player->m_linkedInstance.Get();
    if (linked != nullptr && player->GetSCPropertyBool(kPropertyAttachOnRide, 0))
        INSTANCE_AttachTo(&instance->attachment, linked, 1, 1, 0, -1);
    if (linked != nullptr) INSTANCE_PostMessage(linked, kMessageRide, reinterpret_cast<uintptr_t>(instance));
    // Marks a ride that PSCAF_RideUpdate has to undo. If this were not set, that function would
    // return before giving the locked actions back.
    player->grappleTargetActive = 1;
    PLAYER_SetRideLockedActions(player, false);
    PLAYER_SetRideAction(player, true);
    SetGameOption(kGameOptionRiding, 1.0f, true);
    agent->stateCallback = &PSCAF_RideLinkedUpdate;
}

// Reinstalls the callback without repeating the attachment, message or option, so it relies on
// PSCAF_RideLinked having set those up.
void PSCAF_RideLinkedContinue(Agent* agent) { agent->stateCallback = &PSCAF_RideLinkedUpdate; }

void PSCAF_RideLinkedUpdate(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr) return;
    Instance* linked = player->m_linkedInstance.Get();
    if (ObjState* state = linked != nullptr ? OBJSTATE_Get(linked) : nullptr) {
        // Writes the bit both ways, so the linked object loses the flag in the update after its
        // property goes off.
        auto set = [state](uint32_t bit, bool on) { state->flags = on ? (state->flags | bit) : (state->flags & ~bit); };
        set(0x8, player->GetSCPropertyBool(kPropertyRideFlag8, 0));
        set(0x10, player->GetSCPropertyBool(kPropertyRideFlag10, 0));
    }
    // Runs before the other ride steps so that a vanished link is dealt with first. In that case
    // the callback is removed, but the rest of this update still runs.
    PSCAF_RideUpdate(agent);
    Ride_ProbeClearance(agent);
    Ride_UpdateHoldTimer(player);
    if (player->IsRidingLinked()) player->RideFollowUp();
}

void PSCAF_RideUpdate(Agent* agent) {
    Player* player = PlayerOf(agent);
    if (player == nullptr || player->m_linkedInstance.Get() != nullptr) return;
    // What the player rode is gone: the ride ends here, and the actions it
    // locked come back, so the rider is never left without them.
    if (agent->stateCallback == &PSCAF_RideLinkedUpdate) agent->stateCallback = nullptr;
    // Makes the ending happen once per ride, since the flag is cleared straight after. What
    // follows reverses the actions and the option set by PSCAF_RideLinked.
    if (player->grappleTargetActive == 0) return;
    player->grappleTargetActive = 0;
    Player_ClearRideWords(player);
    PLAYER_SetRideLockedActions(player, true);
    PLAYER_SetRideAction(player, false);
    SetGameOption(kGameOptionRiding, 0.0f, true);
}

// A link alone is not enough: the player's attachment must have the linked instance as its parent.
// A ride started without the attachment therefore does not steer the heading through RideFollowUp.
bool Player::IsRidingLinked() const {
    const Instance* linked = m_linkedInstance.Get();
    return linked != nullptr && m_instance != nullptr && m_instance->attachment.parentInstance == linked;
}

void Player::RideFollowUp() {
    // Carried along, the player keeps the heading the ride gives it, so its
    // steering does not turn it back once it lets go.
    if (m_instance == nullptr) return;
    desiredHeading = qel::AngleWrapTwoPi(m_instance->rotation.z);
    headingSnapshot = desiredHeading;
}

// ---- the probe ahead ----

void PSCAF_ClearRayHit(Agent* agent) { agent->motion.rayHit = 0; }

// Casts a ray along the state's direction property and keeps just whether it hit; the hit point is
// discarded. The ray starts at bone 1 when there is one, else at the instance's position.
void PSCAF_ProbeAhead(Agent* agent) {
    Instance* instance = agent->owner;
    if (instance == nullptr) return;
    qel::Vector3 start = instance->position;
    if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 1) {
        const qel::Matrix4& m = instance->boneMatrices[1];
        start = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    qel::Vector3 direction;
    PLAYER_ReadDirectionProperty(direction, agent);
    const float length = SCActivity_Float(agent, kPropertyProbeLength, 0.0f);
    CollisionRayRecord ray;
    ray.start = start;
    ray.end = qel::Vector3(start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length);
    bool hit = CollisionRayQuery(kProbeFlags, ray, instance);
    // A hit on water below its surface looks again from just above it.
    if (hit && ray.owner != nullptr) {
        const WaterVolumeData* water = WATER_GetVolumeData(ray.owner);
        if (water != nullptr && water->surfaceZ > ray.end.z) {
            // The second ray is parallel to the first and equally long, lifted by 3.1605: a start
            // at height 10 moves to 13.1605. Its result replaces the first, so the water hit
            // itself no longer counts.
            CollisionRayRecord again;
            again.start = qel::Vector3(start.x, start.y, start.z + kWaterRaise);
            again.end = qel::Vector3(again.start.x + direction.x * length, again.start.y + direction.y * length,
                                     again.start.z + direction.z * length);
            hit = CollisionRayQuery(kProbeFlags, again, instance);
        }
    }
    agent->motion.rayHit = hit ? 1 : 0;
}

// ---- the game camera's modes ----

namespace {
// The activities below take nothing but an agent, so each one fixes its mode and passes it here.
void CameraMode(Agent* agent, int32_t mode) {
    const Player* player = PlayerOf(agent);
    if (player != nullptr && player->m_cameraManager != nullptr) player->m_cameraManager->SetGameCameraMode(mode);
}
}  // namespace

void PSCAF_CameraMode0(Agent* agent) { CameraMode(agent, 0); }
void PSCAF_CameraMode1(Agent* agent) { CameraMode(agent, 1); }
void PSCAF_CameraMode4(Agent* agent) { CameraMode(agent, 4); }

// ---- using engaged objects ----

void PSCAF_A_Use_Begin(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    if (object == nullptr) return;
    const int32_t id = EngagementId(object);
    INSTANCE_PostMessage(object, kMsgPlayerAction,
                         reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(agent->owner, 8, static_cast<uint32_t>(id))));
    NsInstance_RaiseEvent70(object, id, 8);
    if (player->m_cameraManager != nullptr)
        player->m_cameraManager->BeginObjectCamera(
            object, player->m_engagement != nullptr ? player->m_engagement->handles[0].Get() : nullptr);
    g_lastEngagement = LastEngagement{object, id, 8};
}

// Unlike PSCAF_CollectEngaged, this posts the stow message 426 to whatever is engaged. For a
// collectable item, carry word 0 gives 380, the inventory and 426; 0x1 skips 380 because the item
// is already held; 0x2 leaves just 426.
void PSCAF_X_Use_Collect(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    if (object == nullptr) return;
    if (CARRY_Get(object) != nullptr) {
        const uint32_t flags = ItemFlags(object);
        if ((flags & kItemLocked) == 0 && Collectable(object)) {
            if ((flags & kItemPlaying) == 0)
                INSTANCE_PostMessage(object, kMessagePickUp, reinterpret_cast<uintptr_t>(PickupRequest(agent->owner, 1.0f)));
            if (player->m_inventory != nullptr) player->m_inventory->GiveItem(object, false, -1);
        }
    }
    INSTANCE_PostMessage(object, kMessageStow, reinterpret_cast<uintptr_t>(PickupRequest(agent->owner, 0.0f)));
}

// Hands an item over to the engaged object. The receiver is the engaged object and the item is the
// engagement's second handle; an item already used up is not delivered again.
void PSCAF_X_Use_Deliver(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    Instance* item = object != nullptr && player->m_engagement != nullptr ? player->m_engagement->handles[1].Get() : nullptr;
    if (item == nullptr || CARRY_Get(item) == nullptr) return;
    const uint32_t flags = ItemFlags(item);
    if ((flags & kItemUsedUp) != 0) return;
    // An item still in list 15 is first told to come out and then removed from the list. One
    // already kept out (0x10), or not in the list, goes straight to the hand-over.
    if ((flags & kItemKeptOut) == 0 && player->m_inventory != nullptr &&
        Inventory_SlotHasObject(player->m_inventory, kDeliverList, item)) {
        INSTANCE_PostMessage(item, kMessageTakeOut, reinterpret_cast<uintptr_t>(PickupRequest(agent->owner, 1.0f)));
        Inventory_RemoveObject(player->m_inventory, kDeliverList, item);
    }
    auto* handOver = static_cast<CarryHandOverMessage*>(qel::ScratchRing_Alloc(sizeof(CarryHandOverMessage)));
    *handOver = CarryHandOverMessage{agent->owner, object};
    INSTANCE_PostMessage(item, kMessageHandOver, reinterpret_cast<uintptr_t>(handOver));
}

// Sends action 7 where PSCAF_A_Use_Begin sends 8. It starts no camera and leaves the last
// engagement as it was.
void PSCAF_A_Use_Notify(Agent* agent) {
    const Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    if (object == nullptr) return;
    const int32_t id = EngagementId(object);
    INSTANCE_PostMessage(object, kMsgPlayerAction,
                         reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(agent->owner, 7, static_cast<uint32_t>(id))));
    // The script hears of it as the use begin does (kind 8).
    NsInstance_RaiseEvent70(object, id, 8);
}

// A carryable plays its use animation on the owner's processor 4 and gets no message. Any other
// object is sent action 3, and the targeting's engaged target is cleared.
void PSCAF_A_Use_ItemAnim(Agent* agent) {
    Player* player = PlayerOf(agent);
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    if (object == nullptr) return;
    if (CARRY_Get(object) != nullptr) {
        if (AnimProcessor* p = SCActivity_OwnerProcessor(agent, kItemProcessor)) {
            p->blendParams[0] = 1.0f;
            p->blendParams[1] = 0.0f;
            p->blendParams[2] = 1.0f;
            // The item's own use animation, from the item's animation list.
            const auto* record = static_cast<const CarryObjectRecord*>(object->objectData);
            if (record != nullptr && OBJDATA_Contains(object, record, sizeof(CarryObjectRecord)) &&
                record->useAnimation >= 0) {
                const AnimRequestRecord play{kAnimPlayEntry, static_cast<uint16_t>(record->useAnimation)};
                // The item's object data goes along with the request because the entry number
                // indexes the item's animation list, not the player's.
                p->PlayAnimRequest(&play, object->objectData, false);
                p->currentEntry = record->useAnimation;
            }
        }
        return;
    }
    INSTANCE_PostMessage(object, kMsgPlayerAction,
                         reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(agent->owner, 3, static_cast<uint32_t>(-1))));
    if (player->m_targeting != nullptr) player->m_targeting->engagedTarget.Set(nullptr);
}
