// The player's property functions that hand the item to another part of the
// game: the markup attach and support, the stick's facing, the ridden
// vehicle, held items and the grapple, the camera, the physics proxy, the
// sense, the engagement, the instance's cloth and the inventory.
#include <cmath>

#include "ai/sense.h"
#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/math/scalar.h"
#include "core/memory/ref32.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"
#include "instance/model/cloth.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "objects/small/gear_item.h"
#include "physics/physics_proxy.h"
#include "game/player/player_accessors.h"

namespace {

constexpr float kPi = 3.14159265f;
// The type tag decides how an item's 32-bit value is read: a bool in the low byte, a plain number,
// or the offset of a record. The rows test it so that a number is not resolved as an offset, or
// the other way round.
constexpr int16_t kTypeBool = 2;
constexpr int16_t kTypeCameraValue = 3;
constexpr int16_t kTypeScoringRecord = 23;
constexpr int16_t kTypeInt = 17;
constexpr int16_t kTypeEnum = 36;
constexpr int16_t kTypeStimulus = 37;
constexpr int16_t kTypeStimulusList = 38;
constexpr int16_t kTypeSlotSelector = 40;
constexpr int32_t kHeldItemQuery = 382;
constexpr int32_t kMessageHeldItemOn = 174;
constexpr int32_t kMessageHeldItemOff = 173;
constexpr int32_t kMessageGrappleHold = 387;
constexpr uint32_t kHeldItemFirstFlag = 0x1;
constexpr uint32_t kGrappleHoldFlag = 0x100;
constexpr int32_t kAttachKindEngage = 44;
constexpr int32_t kVehicleKindRidden = 1;
constexpr int32_t kEngagementKindVehicle = 11;
constexpr uint8_t kEngagedNoLink = 0x20;
constexpr int16_t kPropertyResetMotionId = 307;
// Targeting flag 3 (0x8): an inventory request is being served.
constexpr int32_t kTargetingFlagRequest = 3;

// Only the low byte of a bool item counts, so 0x100 reads as false. An item of another type is
// neither true nor false here, so IsFalseBool is not the negation of IsTrueBool.
bool IsTrueBool(const SCProperty* item) { return item->type == kTypeBool && (item->value & 0xFF) != 0; }
bool IsFalseBool(const SCProperty* item) { return item->type == kTypeBool && (item->value & 0xFF) == 0; }
// "A true value": a true bool, or any other item whose value is not 0.
bool IsTrueValue(const SCProperty* item) {
    // The type changes the answer: 0x100 is false as a bool, but true as an int or an enum.
    return item->type == kTypeBool ? (item->value & 0xFF) != 0 : item->value != 0;
}

// Points into the player's state control, so the result must not outlive it. Null when the agent
// has no player or the player has no state control.
MoveStickFilter* StickOf(Agent* agent) {
    Player* player = agent->player;
    return player != nullptr && player->m_stateControl != nullptr ? &player->m_stateControl->moveStick : nullptr;
}

// An agent without an owner gets 0, which callers cannot tell from a real heading of 0.
float Facing(const Agent* agent) { return agent->owner != nullptr ? agent->owner->rotation.z : 0.0f; }

// The held item of query 382 when it is this instance's and carries the
// gear family's record.
Instance* OwnHeldItem(Agent* agent, GearData** gear) {
    // gear is written only when an item is returned, so callers must test the result before they
    // read the record. An item whose gear record names another owner is turned down even though
    // the query found it.
    if (agent->owner == nullptr) return nullptr;
    auto* item = reinterpret_cast<Instance*>(INSTANCE_Query(agent->owner, kHeldItemQuery));
    GearData* data = item != nullptr ? GEAR_Get(item) : nullptr;
    if (data == nullptr || data->owner.Get() != agent->owner) return nullptr;
    *gear = data;
    return item;
}

}  // namespace

// ---- The player's own steps these rows call ----

void Player::AttachToCurrentMarkup(const qel::Vector3& point, float position) {
    // A zero point and a position of 0 both mean "use what the attach record holds", each on its
    // own. A caller therefore cannot ask for the exact origin or for position 0 through these
    // arguments.
    MarkupItem* item = m_attachRecord.item;
    if (item == nullptr) return;
    const bool zero = point.x == 0.0f && point.y == 0.0f && point.z == 0.0f;
    AttachToMarkup(item, zero ? qel::Vector3(m_attachRecord.point) : point,
                   position == 0.0f ? m_attachRecord.position : position);
}

// The primitive is looked up by its handle on each call, so no pointer to it is kept across calls.
// A negative handle means the player has none, and the call then does nothing.
void Player::SetCollisionDisabled(bool disabled, bool) {
    PhysicsProxy* proxy = m_instance != nullptr ? m_instance->physicsProxy : nullptr;
    if (proxy == nullptr || collisionPrimHandle < 0) return;
    CollisionPrim* prim = proxy->FindCollisionPrim(collisionPrimHandle);
    if (prim == nullptr) return;
    if (disabled)
        prim->Disable();
    else
        prim->Enable();
}

void InventoryRequest(Inventory* inventory, int32_t index) {
    if (inventory == nullptr) return;
    Player* player = INSTANCE_GetPlayer(inventory->owner);
    // The flag is cleared and the slot recorded before DrawItem runs, so the draw starts with both
    // already settled. A missing player or targeting skips the flag alone; the item is still
    // drawn.
    if (player != nullptr && player->m_targeting != nullptr) player->m_targeting->ClearFlag(kTargetingFlagRequest);
    inventory->requestedSlot = index;
    inventory->DrawItem(index, 0);
}

void PlayerSC_AttachRecordUpdate(Player*, int32_t stateCode, uint32_t value, MarkupAttachRecord* record) {
    if (record == nullptr) return;
    // Only the scoring pair changes. The value is stored together with the state code it arrived
    // under, and the record's markup item, position and timer are left as they were.
    record->scoringStateCode = stateCode;
    record->scoringRecord = value;
}

// ---- Rows ----

void PSCPF_HeadingBlend(Agent* agent, const SCProperty* item) {
    // The rows below share this opening: a null agent or item, or a missing part the row depends
    // on, makes the call do nothing, so a row can be applied to an agent that is only partly set
    // up.
    if (agent == nullptr || item == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    // Straight ahead is the middle of the blend; a half turn either way is
    // its end.
    const float d = qel::AngleWrapPi(agent->motion.lastHeadingDelta);
    // A heading change of a quarter turn gives 0.5 + 0.25 = 0.75, and the same turn the other way
    // gives 0.25. The clamp keeps rounding at a half turn from leaving the 0 to 1 range.
    processor->blendParams[0] = qel::FloatClamp(0.5f + d / (2.0f * kPi), 0.0f, 1.0f);
}

void PSCPF_SelectRow(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    agent->player->rowSelector.Select(SCPROPERTY_GetInt(item));
}

void PSCPF_SnapToSupport(Agent* agent, const SCProperty* item) {
    // Takes any true value, not just a bool, so a non-zero number also places the player.
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsTrueValue(item)) return;
    Player* player = agent->player;
    if (player->m_support != nullptr) PlayerSC_PlaceOnMarkup(player->m_support, player->supportPosition, agent);
}

void PSCPF_MarkupAttachNotify(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsTrueValue(item)) return;
    // Works from the jump target and its own position, where PSCPF_SnapToSupport works from the
    // current support. The player is placed at once, and the target record is not cleared
    // afterwards.
    MarkupAttachRecord& target = agent->player->m_jumpTarget;
    if (target.item != nullptr) PlayerSC_PlaceOnMarkup(target.item, target.position, agent);
}

void PSCPF_ClearAttach(Agent* agent, const SCProperty* item) {
    // Demands a true bool: a non-zero number, which the two rows above accept, is ignored here.
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsTrueBool(item)) return;
    if (agent->player->m_attachRecord.item != nullptr) MarkupAttachRecord_ClearTarget(agent->player->m_attachRecord);
}

void PSCPF_ReattachToMarkup(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsTrueBool(item)) return;
    Player* player = agent->player;
    MarkupItem* markup = player->m_attachRecord.item;
    // The markup is checked before anything is detached, so a missing or disabled one leaves the
    // player on the present support.
    if (markup == nullptr || !MarkupItem::IsEnabled(markup)) return;
    // The old support is let go before the new attach. AttachToCurrentMarkup reads the item from
    // the attach record again, so the record has to survive the detach for the attach to happen.
    if (player->m_support != nullptr) Markup_Detach(player);
    player->AttachToCurrentMarkup(qel::Vector3(), 0.0f);
}

void PSCPF_AlignForStateAnim(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || !IsTrueValue(item)) return;
    Player* player = agent->player;
    // The attach comes first so that attachPoint and the owner's rotation, both read below,
    // include whatever it changes. The empty arguments select the record's own point and position.
    player->AttachToCurrentMarkup(qel::Vector3(), 0.0f);
    Instance* owner = agent->owner;
    if (owner == nullptr) return;
    // The state animation's root: the root bone's offset and turn on the
    // skeleton the player plays it on.
    qel::Vector3 offset;
    qel::Quat orientation;
    BoneOffset_Mirrored(offset, owner, 0);
    BoneOrientation_Mirrored(orientation, owner, 0);
    // Turns the bone offset by the owner's yaw about the up axis, leaving its height alone. With a
    // yaw of a quarter turn, an offset of (1, 0, 0) becomes (0, 1, 0).
    const float yaw = owner->rotation.z, c = std::cos(yaw), s = std::sin(yaw);
    const qel::Vector3 turned(offset.x * c - offset.y * s, offset.x * s + offset.y * c, offset.z);
    const qel::Vector4& p = player->attachPoint;
    // Finds where the instance must stand for its root bone to land on the attach point. With the
    // turned offset (0, 1, 0) and an attach point of (10, 5, 0), that is (10, 4, 0).
    player->alignmentPosition = qel::Vector3(p.x - turned.x, p.y - turned.y, p.z - turned.z);
    // The bone's turn is stored without the yaw mixed in; the yaw is kept beside it, so a reader
    // has to combine the two.
    player->alignmentOrientation = orientation;
    player->alignmentYaw = yaw;
}

void PSCPF_EngageAttachMode(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeBool) return;
    Player* player = agent->player;
    // Runs for true and false alike, and before the writes below, so that the timers, heading and
    // kind set here are not undone by the clearing.
    Player_ClearJumpState(player);
    if (IsTrueBool(item)) {
        player->m_jumpTarget.timer = 0.0f;
        player->m_jumpTarget2.timer = 0.0f;
        agent->motion.markupPhase = 0;
    } else {
        // On false the present facing is kept as the attach heading. On true the heading is not
        // written here; the timers and the markup phase restart instead.
        player->m_attachRecord.heading = Facing(agent);
    }
    player->m_attachRecord.kind = kAttachKindEngage;
}

void PSCPF_FacingHold(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    MoveStickFilter* stick = StickOf(agent);
    if (stick == nullptr) return;
    // A false or zero value does more than end the hold: it resets the stick's facing.
    if (IsTrueValue(item))
        stick->Hold();
    else
        PlayerSC_FacingReset(stick);
}

void PSCPF_VehicleMirror(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Player* player = agent->player;
    Instance* vehicle = player->vehicle.Get();
    if (vehicle == nullptr || agent->owner == nullptr) return;
    bool mirrored;
    // A false bool reuses the side stored by an earlier measurement. Any other item, a number
    // included, measures the side again and stores it for later calls.
    if (IsFalseBool(item)) {
        mirrored = player->vehicleSide != 0;
    } else {
        // The side test: the player stands on the vehicle's right.
        const float yaw = vehicle->rotation.z;
        const qel::Vector3 right(std::cos(yaw), std::sin(yaw), 0.0f);
        const qel::Vector3& a = agent->owner->position;
        const qel::Vector3& b = vehicle->position;
        // The sign of the offset along the vehicle's right axis picks the side. At yaw 0 the axis
        // is (1, 0), so a player at x 3 beside a vehicle at x 1 gives 2 and is mirrored. Exactly 0
        // counts as not mirrored.
        mirrored = (a.x - b.x) * right.x + (a.y - b.y) * right.y > 0.0f;
        player->vehicleSide = mirrored ? 1 : 0;
    }
    // The mirror goes to the first processor only. The side has been stored by now, so it is kept
    // even when there is no animation component to mirror.
    if (agent->owner->anim != nullptr) PlayerSC_SetProcessorMirror(agent->owner->anim->GetProcessor(0), mirrored);
}

void PSCPF_VehicleMount(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Player* player = agent->player;
    PlayerEngagement* engagement = player->m_engagement;
    // A player who already has a live vehicle keeps it, so applying the row again while mounted
    // changes nothing.
    if (player->vehicle.Get() != nullptr || engagement == nullptr) return;
    Instance* engaged = engagement->heldObject.Get();
    if (engaged == nullptr) return;
    player->vehicle.Set(engaged);
    player->lastVehicle.Set(engaged);
    // The side starts at 0, so a false bool given to PSCPF_VehicleMirror means unmirrored until
    // that row has measured the side.
    player->vehicleSide = 0;
    if (engagement->recordKind == kEngagementKindVehicle) player->vehicleKind11 = 1;
}

void PSCPF_AttachRecordValue(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeScoringRecord) return;
    Player* player = agent->player;
    // Id 170 pairs the first state code with the first jump target. Every other id pairs the
    // second code with the second target, so the two must be switched together.
    const bool first = item->id == 170;
    PlayerSC_AttachRecordUpdate(player, first ? player->stateCode : player->secondStateCode, item->value,
                                first ? &player->m_jumpTarget : &player->m_jumpTarget2);
}

void PSCPF_FacingToInstance(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || IsFalseBool(item)) return;
    MoveStickFilter* stick = StickOf(agent);
    // A non-zero heading lock wins: neither the stick nor the player's copy of its headings is
    // touched.
    if (stick == nullptr || stick->headingLock != 0.0f) return;
    PlayerSC_FacingSetHeading(stick, Facing(agent));
    // Copied after the heading is set, so the player's pair matches what the stick now holds
    // rather than the heading before it.
    agent->player->stickHeadings[0] = stick->heldHeading[0];
    agent->player->stickHeadings[1] = stick->heldHeading[1];
}

void PSCPF_HeldItemSwitch(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type != kTypeBool) return;
    GearData* gear = nullptr;
    Instance* held = OwnHeldItem(agent, &gear);
    if (held == nullptr) return;
    // The flag is only read here. The change is asked for by message, and an item already in the
    // wanted state is sent none, so repeated calls do not pile up messages.
    const bool on = (gear->useFlags & kHeldItemFirstFlag) != 0;
    if (IsTrueBool(item)) {
        if (!on) INSTANCE_PostMessage(held, kMessageHeldItemOn, 0);
    } else if (on) {
        INSTANCE_PostMessage(held, kMessageHeldItemOff, 0);
    }
}

void PSCPF_GrappleHold(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type != kTypeBool) return;
    GearData* gear = nullptr;
    Instance* grapple = OwnHeldItem(agent, &gear);
    if (grapple == nullptr) return;
    // Follows the same pattern as PSCPF_HeldItemSwitch, but one message serves both directions and
    // its argument, 1 or 0, says which.
    const bool held = (gear->useFlags & kGrappleHoldFlag) != 0;
    if (IsTrueBool(item)) {
        if (!held) INSTANCE_PostMessage(grapple, kMessageGrappleHold, 1);
    } else if (held) {
        INSTANCE_PostMessage(grapple, kMessageGrappleHold, 0);
    }
}

void PSCPF_AttachReach(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeEnum) return;
    Player* player = agent->player;
    Instance* owner = agent->owner;
    GearData* gear = nullptr;
    Instance* held = owner != nullptr ? OwnHeldItem(agent, &gear) : nullptr;
    if (held == nullptr) return;
    const int32_t code = static_cast<int32_t>(item->value);
    // Codes outside 169 to 173 leave the reach limits of the jump target as they were.
    if (code < 169 || code > 173) return;
    // 172 reaches across with 171's limits.
    const PlayerMarkupTuning* limits = player->FindMarkupTuningEntry(code == 172 ? 171 : code);
    if (limits == nullptr) return;
    // The grab point's horizontal reach and height from the player (a turn
    // into the player's frame changes neither).
    const float r = std::hypot(held->position.x - owner->position.x, held->position.y - owner->position.y);
    const float z = held->position.z - owner->position.z;
    // A scale that is not finite counts as 0, so the limits fall back to the tuning's minimums
    // instead of spreading a bad number.
    const float k = std::isfinite(limits->reachScale) ? limits->reachScale : 0.0f;
    float x = 0.0f;
    // The horizontal reach goes to one slot only: the first for 171 and 172, the second for the
    // rest. An item 3 and 4 units away has r 5; with k 0.5 and zero minimums, code 171 gives 2.5
    // and 0, and code 169 gives 0 and 2.5.
    if (code == 171 || code == 172) x = r * k;
    float* out = player->m_jumpTarget.reachLimits;
    out[0] = std::fmax(x, limits->reachMinimum[0]);
    out[1] = std::fmax(code == 171 || code == 172 ? 0.0f : r * k, limits->reachMinimum[1]);
    out[2] = std::fmax(z * k, limits->reachMinimum[2]);
    // Negated after the minimum is applied, so the minimum bounds the size of the reach and not
    // its signed value.
    if (code == 172) out[0] = -out[0];
}

void PSCPF_FacingMode(Agent* agent, const SCProperty* item) {
    // The value is the offset of a tuning record, so bools and 0 are turned away before it is
    // resolved.
    if (agent == nullptr || item == nullptr || item->type == kTypeBool || item->value == 0) return;
    MoveStickFilter* stick = StickOf(agent);
    const MoveStickTuning* record = qel::Ref32<const MoveStickTuning>::FromOffset(item->value).Get();
    if (stick == nullptr || record == nullptr) return;
    const bool changed = stick->SelectTuning(record);
    // The update runs even when the same tuning was selected again; the flag tells it which case
    // this is.
    PlayerSC_FacingUpdate(stick, changed);
}

void PSCPF_TargetMarkerHold(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || agent->player->m_targeting == nullptr) return;
    // The sense is reversed: a true value lets the marker go and a false one holds it.
    agent->player->m_targeting->primaryMarker.SetHeld(!IsTrueValue(item));
}

void PSCPF_CameraFlag(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeBool) return;
    if (CameraManager* cameras = agent->player->m_cameraManager)
        cameras->OnPropertyFlag(IsTrueBool(item), static_cast<int32_t>(item->value));
}

void PSCPF_CameraValue(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeCameraValue) return;
    if (CameraManager* cameras = agent->player->m_cameraManager)
        cameras->ApplyCameraSettings(static_cast<int32_t>(item->value));
}

void PSCPF_PhysicsProxyPreset(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    if (item->type == kTypeBool || item->value == 0) return;
    const PhysicsProxyPreset* preset = qel::Ref32<const PhysicsProxyPreset>::FromOffset(item->value).Get();
    // Id 321 is told apart from the other ids by the last argument; the preset is resolved the
    // same way for all of them.
    if (preset != nullptr) agent->player->ApplyPhysicsProxyPreset(preset, item->id == 321);
}

void PSCPF_CollisionPrimEnable(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeBool) return;
    // The row speaks of enabling and the function of disabling, hence the negation.
    agent->player->SetCollisionDisabled(!IsTrueBool(item), true);
}

void PSCPF_EnableStimuli(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    PlayerEngagement* engagement = agent->player->m_engagement;
    Sense* sense = engagement != nullptr ? engagement->GetSense() : nullptr;
    // The sense is reached through the engagement, so a player without one ignores the row. A
    // value of 0 is no offset and is dropped before the type is looked at.
    if (sense == nullptr || item->value == 0) return;
    if (item->type == kTypeStimulus) {
        sense->EnableStimulusExclusive(qel::Ref32<const void>::FromOffset(item->value).Get());
    } else if (item->type == kTypeStimulusList) {
        const SCStimulusList* list = qel::Ref32<const SCStimulusList>::FromOffset(item->value).Get();
        if (list == nullptr) return;
        // Entries are passed on one at a time in list order; a count of 0 enables nothing.
        for (int32_t i = 0; i < list->count; ++i) sense->EnableStimulusExclusive(list->definitions[i].Get());
    }
}

void PSCPF_SenseSlots(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeSlotSelector) return;
    PlayerEngagement* engagement = agent->player->m_engagement;
    Sense* sense = engagement != nullptr ? engagement->GetSense() : nullptr;
    if (sense != nullptr) sense->SetSlots(static_cast<int32_t>(item->value));
}

void PSCPF_EngagementLink(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    PlayerEngagement* engagement = agent->player->m_engagement;
    if (engagement == nullptr) return;
    // The link is dropped before the engaged object is looked at, so unlinking works when nothing
    // is engaged any more.
    if (!IsTrueValue(item)) {
        engagement->SetLinkInstance(nullptr);
        return;
    }
    Instance* engaged = agent->player->engagedObject;
    if (engaged == nullptr) return;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(engaged);
    // Only the low eight bits of the definition's flags are tested. An object without a definition
    // block counts as having none set and is linked; a refused object leaves the earlier link in
    // place.
    const uint8_t byteFlags = block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
    if ((byteFlags & kEngagedNoLink) != 0) return;
    engagement->SetLinkInstance(engaged);
}

void PSCPF_ComponentMode(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->owner == nullptr) return;
    int32_t index;
    if (item->type == kTypeEnum) {
        // Enum items name a configuration by code: 203 gives -1, 205 gives 0 and 206 gives 1.
        // Other codes, 204 among them, change nothing, while an int item gives the index directly.
        switch (static_cast<int32_t>(item->value)) {
            case 203: index = -1; break;
            case 205: index = 0; break;
            case 206: index = 1; break;
            default: return;
        }
    } else if (item->type == kTypeInt) {
        index = SCPROPERTY_GetInt(item);
    } else {
        return;
    }
    auto* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(agent->owner, kComponentCloth));
    // Selecting is skipped when the cloth is already in that configuration, so the row can repeat
    // without switching it again.
    if (cloth != nullptr && cloth->configuration != index) cloth->SelectConfiguration(index);
}

void PSCPF_InventoryRequest(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    InventoryRequest(agent->player->m_inventory, SCPROPERTY_GetInt(item));
}

void PSCPF_InventoryDraw(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Inventory* inventory = agent->player->m_inventory;
    if (inventory == nullptr) return;
    // Draws what inUseList names, or stows the item in use. Unlike InventoryRequest, this leaves
    // requestedSlot and the targeting flag alone.
    if (IsTrueValue(item))
        inventory->DrawItem(inventory->inUseList, 0);
    else
        inventory->StowInUseItem();
}

void PlayerSC_OverrideCollision(Agent* agent, bool on) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    if (on) {
        player->SetCollisionDisabled(false, true);
        return;
    }
    // Switching on enables the primitive without conditions. Switching off disables it only if
    // property 307 is absent or false, so a state with that property set to true keeps its
    // collision.
    const SCProperty* reset = agent->GetPropertyValue(kPropertyResetMotionId);
    if (reset == nullptr || !SCPROPERTY_GetBool(reset)) player->SetCollisionDisabled(true, true);
}
