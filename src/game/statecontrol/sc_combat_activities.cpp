/*
 * Draws, aims and puts away the player's item, and picks, follows and releases combat targets. The
 * slots share state reached through agent->player: the inventory's list in use, the targeting's
 * flags and references, and the attack target, position and orientation. Flags link one slot to
 * the next: the aim-pose flag decides whether later slots play an item request or fade the upper
 * layer, and the item-drawn flag prevents a second draw. Target slots turn an instance into an
 * orientation and a position, which go either to the player's fields or to the animation processor
 * as a root target.
 */
#include "game/statecontrol/sc_combat_activities.h"

#include <cstring>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/uber_object_data.h"
#include "game/player/inventory.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/item_record.h"
#include "game/player/player_anim_sets.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_combat_targeting.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kAimRequestKey = 3;
constexpr int32_t kSecondaryRequestKey = 6;
constexpr int32_t kEquipList = 16;
constexpr int32_t kGrappleList = 2;
constexpr int32_t kQueryGrappleItem = 382;
constexpr int32_t kDeathDrawMode = 119;
constexpr int32_t kAttackPointList = 5;
constexpr int32_t kRootAlignList = 7;
constexpr uint16_t kKeepHeightFamily = 79;   // its attack point stays at the player's height
constexpr uint32_t kTargetByStick = 0x80000;   // aimed along the stick, not at its point
// Byte offsets into an object's data, read through ItemObjectWord and ObjectFloat. They have to
// match the layout of that data, since no type checks them.
constexpr uint32_t kLinkedAimSpeedOffset = 48;
constexpr uint32_t kItemAimKindOffset = 140;
constexpr int32_t kItemAimKindScaled = 4;
constexpr uint32_t kItemAimSpeedOffset = 184;
// Turns alignment frames into processor time: 6 frames become 600.
constexpr float kRootAlignFrameScale = 100.0f;
constexpr int32_t kPropertyKeepHitList = 287;
constexpr int32_t kPropertyPointList = 281;   // the point list a point target is taken from

Inventory* GearInventory(const Agent* agent) { return agent->player != nullptr ? agent->player->m_inventory : nullptr; }
PlayerTargeting* CombatTargeting(const Agent* agent) {
    return agent->player != nullptr ? agent->player->m_targeting : nullptr;
}
// Prefers the instance the player holds over the agent's owner. The result can still be null, so
// slots that read its position check it first.
Instance* PlayerInstance(const Agent* agent) {
    return agent->player != nullptr && agent->player->m_instance != nullptr ? agent->player->m_instance : agent->owner;
}

// Without a targeting every flag reads as false. Tests for a cleared flag then pass, so
// EquipUnlessDrawn still draws for such an agent.
bool GearFlag(const Agent* agent, int32_t flag) {
    const PlayerTargeting* t = CombatTargeting(agent);
    return t != nullptr && t->TestFlag(flag);
}
void SetGearFlag(const Agent* agent, int32_t flag, bool on) {
    if (PlayerTargeting* t = CombatTargeting(agent)) t->SetFlag(flag, on);
}

Instance* ActiveItem(const Agent* agent) {
    const Inventory* inventory = GearInventory(agent);
    return inventory != nullptr ? inventory->GetActiveGearItem() : nullptr;
}

bool IsRocketLauncher(const Instance* item) {
    if (item == nullptr || item->object == nullptr) return false;
    const int32_t id = OBJLIST_FindObjectId(kRocketLauncherObject);
    // An id of 0 means the launcher is not in the object list; without this test an item whose own
    // id is 0 would match.
    return id != 0 && item->object->objectId == id;
}

float ObjectFloat(const Instance* instance, uint32_t offset, float fallback) {
    const int32_t bits = ItemObjectWord(instance, offset, 0);
    // The word alone can't tell a stored 0 from an absent field, so the bytes are looked up as
    // well and only an absent field gives the fallback.
    if (ItemObjectBytes(instance, offset, 4) == nullptr) return fallback;
    float value;
    // Copies the bit pattern instead of converting the number: the word 0x3F800000 becomes 1.0,
    // where a cast would give 1065353216.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

PlayerAnimSetSwitch* AnimSetSwitch(const Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return nullptr;
    // Bound on first use, so slots can ask for the switch in any order without a set-up step.
    if (player->m_animSetSwitch.player == nullptr) player->m_animSetSwitch.player = PlayerInstance(agent);
    return &player->m_animSetSwitch;
}

// Plays the item's request keyed `key` on the player's first processor and
// lets the aim pose take the set it plays with; a request of id 0xFFFF
// (none) is not played.
void PlayItemRequest(const Agent* agent, Instance* item, int32_t key) {
    const AnimRequestRecord request = ItemRecord_FindAnimRequest(GearInventory(agent), item, key);
    if (request.id == kItemAnimNone) return;
    PlayerAnimSetSwitch* sw = AnimSetSwitch(agent);
    AnimProcessor* processor = sw != nullptr ? sw->Processor() : nullptr;
    if (processor == nullptr) return;
    processor->PlayAnimRequest(&request, item->object != nullptr ? item->object->objectData : nullptr, false);
    // Follows the play call so that overrideAnimSet is read after the request has started, not as
    // the previous animation left it.
    sw->SelectDefault(processor->overrideAnimSet, agent->objectData);
}

// Equips `list` unless an item is drawn already (targeting flag 4).
void EquipUnlessDrawn(const Agent* agent, int32_t list) {
    Inventory* inventory = GearInventory(agent);
    if (inventory != nullptr && !GearFlag(agent, kTargetingFlagItemDrawn)) inventory->DrawItem(list, 0);
}

// The target the targeting offers for point list `list` (none while the
// player aims without one).
Instance* CurrentTarget(const Agent* agent, int32_t list) {
    PlayerTargeting* t = CombatTargeting(agent);
    return t != nullptr ? t->GetCurrentTarget(list) : nullptr;
}

float ProxyRadius(const Instance* instance) {
    return instance != nullptr && instance->physicsProxy != nullptr ? instance->physicsProxy->currentRadius : 0.0f;
}

}  // namespace

// The value is set only the first time, while the maximum follows every call. A call with maximum
// 10 and initial 2, then one with 20 and 5, leaves the value at 2 and the maximum at 20. Records
// other than 0 and 1 are ignored.
void AimRecord_Init(PlayerTargeting* targeting, int32_t record, float maximum, float initial) {
    if (targeting == nullptr || record < 0 || record > 1) return;
    PlayerTargeting::AimRecord& r = targeting->aimRecords[record];
    if (!r.initialised) {
        r.value = initial;
        r.initialised = true;
    }
    r.maximum = maximum;
}

// ---- Agent 1 ----

void PSCAF_Combat_InitAim(Agent* agent) {
    PlayerTargeting* t = CombatTargeting(agent);
    // Record 0 stands for the whole set-up: once it is initialised, the companion's record is not
    // touched here either.
    if (t == nullptr || t->aimRecords[0].initialised) return;
    const ItemUseData* weapon = ITEM_GetUseData(ActiveItem(agent));
    if (weapon == nullptr) return;
    AimRecord_Init(t, 0, weapon->aimMaximum, weapon->aimInitial);
    // A companion weapon gets a second record with the same limits, so each of the two keeps its
    // own value.
    if (weapon->flags & ItemUseData::kFlagCompanion) AimRecord_Init(t, 1, weapon->aimMaximum, weapon->aimInitial);
}

void PSCAF_Combat_DrawAim(Agent* agent) {
    Inventory* inventory = GearInventory(agent);
    if (inventory == nullptr) return;
    // Drawn before the active item is read, so the request and messages below concern the item now
    // in use.
    EquipUnlessDrawn(agent, inventory->inUseList);
    Instance* item = inventory->GetActiveGearItem();
    if (item == nullptr) return;
    if (GearFlag(agent, kTargetingFlagAimPose)) PlayItemRequest(agent, item, kAimRequestKey);
    Instance* player = PlayerInstance(agent);
    const bool noTarget = GearFlag(agent, kTargetingFlagNoTarget);
    // With a target, only the rocket launcher posts a message; without one, the no-target message
    // goes out whatever the item is.
    if (!noTarget && IsRocketLauncher(item))
        INSTANCE_PostMessage(player, kMessageAimRocket, 0);
    else if (noTarget)
        INSTANCE_PostMessage(player, kMessageAimNoTarget, 0);
    // Reached only with an active item, whereas PSCAF_Combat_Draw refreshes the flag even when the
    // draw yields none.
    Player_UpdateItemFlag(agent->player);
}

void PSCAF_Combat_Draw(Agent* agent) {
    Inventory* inventory = GearInventory(agent);
    if (inventory == nullptr) return;
    EquipUnlessDrawn(agent, inventory->inUseList);
    Player_UpdateItemFlag(agent->player);
}

void PSCAF_Combat_PutAway(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // The item is told first and stays active: this slot does not release it, so
    // PSCAF_Combat_EndPutAway can still find it and play its holster animation.
    if (Instance* item = ActiveItem(agent)) {
        INSTANCE_PostMessage(item, kMessageGearPutAway, 0);
        // Counterpart of the rocket message PSCAF_Combat_DrawAim posts when the launcher is aimed
        // at a target.
        if (IsRocketLauncher(item)) INSTANCE_PostMessage(PlayerInstance(agent), kMessageAimNoTarget, 0);
    }
    player->m_aimSpeedFactor = 0.0f;
    player->m_itemFlag = 0;
    // With the pose flag down, later calls to the layer slots no longer fade the upper layer, and
    // the draw slots play no item request.
    SetGearFlag(agent, kTargetingFlagAimPose, false);
    SetGearFlag(agent, kTargetingFlagAimSpeed, false);
    // The aim's held references go with the aim.
    if (PlayerTargeting* t = CombatTargeting(agent)) t->ClearMeleeRefs();
}

void PSCAF_Combat_EndPutAway(Agent* agent) {
    Inventory* inventory = GearInventory(agent);
    // Both flags are cleared before the inventory check, so the aim ends even for a player without
    // an inventory.
    SetGearFlag(agent, kTargetingFlagAimMode, false);
    SetGearFlag(agent, kTargetingFlagAimPose, false);
    if (inventory == nullptr) return;
    // The item, its use data and its record are fetched, and the holster animation posted, before
    // the release, after which the inventory may no longer give the item.
    Instance* item = inventory->GetActiveGearItem();
    const ItemUseData* weapon = ITEM_GetUseData(item);
    const ItemRecord* record = ITEM_GetRecord(item);
    if (weapon != nullptr && record != nullptr && (weapon->flags & ItemUseData::kFlagCompanion) != 0)
        ITEM_PostAnimRequest(item, false, PlayerInstance(agent), record->holsterAnim);
    // With nothing active there is nothing to release, so the list in use is set to -1 by hand,
    // and no list counts as in use.
    if (item != nullptr)
        inventory->ReleaseActiveGear();
    else
        inventory->inUseList = -1;
}

void PSCAF_A_Combat_Draw(Agent* agent) {
    Inventory* inventory = GearInventory(agent);
    if (inventory == nullptr) return;
    if (!GearFlag(agent, kTargetingFlagItemDrawn)) inventory->DrawItem(inventory->inUseList, 0);
    Instance* item = inventory->GetActiveGearItem();
    if (item == nullptr) return;
    Instance* player = PlayerInstance(agent);
    // For the grapple list the active item gets no use message. The player instance is asked for
    // the grapple item instead, and that one is sent its holster animation, or 0 when it has no
    // record.
    if (inventory->inUseList == kGrappleList) {
        // The query answers with an integer word that holds a pointer; 0 means no grapple item.
        auto* grapple = reinterpret_cast<Instance*>(INSTANCE_Query(player, kQueryGrappleItem));
        const ItemRecord* record = ITEM_GetRecord(grapple);
        if (grapple != nullptr) ITEM_PostAnimRequest(grapple, false, player, record != nullptr ? record->holsterAnim : 0);
        return;
    }
    INSTANCE_PostMessage(item, kItemMessageUse, 1);
}

void PSCAF_Combat_DrawSecondary(Agent* agent) {
    Inventory* inventory = GearInventory(agent);
    if (inventory == nullptr) return;
    // If an item is drawn already, the secondary list is not drawn, and the request below plays
    // for whichever item is active.
    EquipUnlessDrawn(agent, inventory->secondaryList);
    // Cleared ahead of the item check, so melee ends even when the draw gives no item.
    SetGearFlag(agent, kTargetingFlagMelee, false);
    Instance* item = inventory->GetActiveGearItem();
    if (item == nullptr) return;
    if (GearFlag(agent, kTargetingFlagAimPose)) PlayItemRequest(agent, item, kSecondaryRequestKey);
}

void PSCAF_Combat_SetAimSpeed(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Only ever raised here; losing the target does not lower it. PSCAF_Combat_PutAway does that.
    if (CurrentTarget(agent, 0) != nullptr) SetGearFlag(agent, kTargetingFlagAimSpeed, true);
    // The first source that applies wins: the linked instance, then an item of the scaled kind,
    // then plain 1. A linked factor of 0.5 is used even if the item gives 0.8, and a source
    // without the field counts as 1.
    if (const Instance* linked = player->m_linkedInstance.Get()) {
        player->m_aimSpeedFactor = ObjectFloat(linked, kLinkedAimSpeedOffset, 1.0f);
        return;
    }
    const Instance* item = ActiveItem(agent);
    if (item != nullptr && ItemObjectWord(item, kItemAimKindOffset, 0) == kItemAimKindScaled) {
        player->m_aimSpeedFactor = ObjectFloat(item, kItemAimSpeedOffset, 1.0f);
        return;
    }
    player->m_aimSpeedFactor = 1.0f;
}

void PSCAF_Combat_BeginAimPose(Agent* agent) {
    if (PlayerAnimSetSwitch* sw = AnimSetSwitch(agent)) {
        // Takes the set the processor is using now, so the pose starts from what is already
        // playing. The flag is raised even when there is no processor.
        if (AnimProcessor* processor = sw->Processor()) sw->Select(processor->overrideAnimSet, 0.0f);
    }
    SetGearFlag(agent, kTargetingFlagAimPose, true);
}

void PSCAF_Combat_LowerLayer(Agent* agent) {
    if (GearFlag(agent, kTargetingFlagAimPose)) {
        // The rate is the reciprocal of the fade time: a fade time of 4 would give 0.25, a full
        // change of weight in 4 units.
        if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0))
            processor->SetLayerWeightTarget(0.0f, 1.0f / kUpperLayerFadeTime);
    }
    Inventory* inventory = GearInventory(agent);
    // Independent of the aim pose: the list in use is drawn again only if an item is drawn and the
    // draw was swapped.
    if (inventory != nullptr && GearFlag(agent, kTargetingFlagItemDrawn) && GearFlag(agent, kTargetingFlagDrawSwapped))
        inventory->DrawItem(inventory->inUseList, 0);
}

void PSCAF_Combat_RaiseLayer(Agent* agent) {
    if (!GearFlag(agent, kTargetingFlagAimPose)) return;
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0))
        processor->SetLayerWeightTarget(1.0f, 1.0f / kUpperLayerFadeTime);
}

void PSCAF_Combat_EndGearAction(Agent* agent) {
    // The item gets its message before the screen event is raised.
    PLAYER_PostCombatMessage(ActiveItem(agent));
    PSCAF_NotifyGearScript(agent);
}

void PSCAF_NotifyGearScript(Agent*) { PLAYER_RaiseCombatScreenEvent(); }

void PSCAF_A_Combat_CheckWeapon(Agent* agent) {
    if (Inventory* inventory = GearInventory(agent)) inventory->SetHeldList(inventory->selectedList);
}

// ---- Both agents ----

void PSCAF_Target_Acquire(Agent* agent) {
    PlayerTargeting* t = CombatTargeting(agent);
    if (t == nullptr) return;
    // A new attack may hit again what the last one hit, unless the state
    // keeps the list (a combo that hits each target once).
    if (!SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyKeepHitList))) t->ClearHitList();
    // A dead current target is dropped by the lookup itself.
    Instance* target = t->GetTarget();
    if (target == nullptr) return;
    // Built only once a target is known. The pair comes from a scratch ring and nothing here frees
    // it, so a receiver should copy what it needs while handling the message and not keep the
    // pointer.
    qel::ScratchPair* data = PLAYER_MakeTargetMessage(PlayerInstance(agent), static_cast<uint32_t>(t->aimWord));
    INSTANCE_PostMessage(target, kMessageTargetAcquired, reinterpret_cast<uintptr_t>(data));
}

qel::ScratchPair* PLAYER_MakeTargetMessage(Instance* player, uint32_t value) {
    return qel::ScratchRing_AllocPair(player, value);
}

void PSCAF_EquipSlot16(Agent* agent) {
    // Draws without testing the item-drawn flag, so it also takes effect while another item is
    // out.
    if (Inventory* inventory = GearInventory(agent)) inventory->DrawItem(kEquipList, 0);
}

void PSCAF_Combat_DeathRelease(Agent* agent) {
    // Raised before the draw and the pose update, so code they run that tests it already finds the
    // player dead.
    SetGearFlag(agent, kTargetingFlagDead, true);
    if (Inventory* inventory = GearInventory(agent)) inventory->DrawItem(inventory->inUseList, kDeathDrawMode);
    // The body part a partner may stand on collides again unless one does.
    PSCAF_P_Coop_BoostPose(agent);
}

// ---- Agent 0 ----

void PSCAF_Target_PickAttackPoint(Agent* agent) {
    Player* player = agent->player;
    Instance* self = PlayerInstance(agent);
    if (player == nullptr || self == nullptr) return;
    Instance* target = CurrentTarget(agent, kAttackPointList);
    // Under lock-on a target the attack list does not accept gives way to
    // that list's own pick.
    PlayerTargeting* t = CombatTargeting(agent);
    // Without lock-on the target is taken unchecked. Under lock-on the replacement pick may itself
    // be null, in which case the no-target branch below applies.
    if (target != nullptr && t != nullptr && t->TestFlag(kTargetingFlagLockOn) && player->m_pointLists != nullptr &&
        !player->m_pointLists->IsValidTarget(target, kAttackPointList))
        target = player->m_pointLists->PickTarget(kAttackPointList);
    qel::Quat orientation;
    // Falls back to the player's own place and aim, and clears the attack target so that the last
    // attack's target does not linger beside the new position.
    if (target == nullptr) {
        player->m_attackPosition = self->position;
        player->m_attackOrientation = Player_AimOrientation(orientation, nullptr, self, true);
        player->m_attackTarget.Set(nullptr);
        return;
    }
    // Stand off from the target by both proxies' radii along the line from
    // it to the player; a player exactly at the target's point has no line
    // and takes the target's position.
    qel::Vector3 away = qel::Vector3DiffXYZ(self->position, target->position);
    // With the target at the origin, the player at (200, 0, 0) and radii 30 and 40, the attack
    // point is (70, 0, 0). A missing proxy counts as radius 0.
    qel::Vector3 position = target->position;
    if (qel::Vector3CanNormalize(away)) {
        qel::Vector3Normalize(away);
        position = qel::Vector3SumXYZ(target->position, qel::Vector3ScaledXYZ(away, ProxyRadius(self) + ProxyRadius(target)));
    }
    // Applied after the stand-off so that the height wins; x and y still come from the line
    // between the two.
    if (INSTANCE_GetFamilyId(target) == kKeepHeightFamily) position.z = self->position.z;
    player->m_attackPosition = position;
    player->m_attackOrientation = Player_AimOrientation(orientation, target, self, true);
    player->m_attackTarget.Set(target);
}

void PSCAF_Target_BeginRootAlign(Agent* agent) {
    if (agent->player == nullptr) return;
    // The target is chosen once and held, so later calls of PSCAF_Target_RootAlign follow the same
    // instance as it moves instead of picking again. The direct call below sets the first root
    // target without waiting for the next one.
    agent->player->m_rootAlignTarget.Set(CurrentTarget(agent, kRootAlignList));
    PSCAF_Target_RootAlign(agent);
}

void PSCAF_Target_RootAlign(Agent* agent) {
    Player* player = agent->player;
    Instance* self = PlayerInstance(agent);
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || self == nullptr || processor == nullptr) return;
    // A running move that holds its place keeps the player where it stands,
    // a time unit short of now.
    if (const uint8_t* move = player->m_moveState.currentMove) {
        MoveRecordHead head;
        // Copied out because the move is held as raw bytes, which need not be aligned for the
        // header type.
        std::memcpy(&head, move, sizeof head);
        if (head.kind == kMoveKindHoldPlace && head.active != 0) {
            processor->SetTranslationTarget(self->position, processor->GetCurrentAnimTime() - 1.0f);
            return;
        }
    }
    Instance* target = player->m_rootAlignTarget.Get();
    // With no target held, the processor keeps whatever root target it was last given.
    if (target == nullptr) return;
    qel::Quat orientation;
    Player_AimOrientation(orientation, target, self, true);
    // A target flagged for the stick leaves the player in place, and only the orientation is
    // aligned.
    const qel::Vector3 position = (target->flags & kTargetByStick) != 0 ? self->position : target->position;
    const int32_t frames = agent->GetAlignFrameCount();
    // A count of 0 or less would put the target time at or before the start, so the alignment is
    // spread to the animation's end instead.
    if (frames > 0)
        processor->SetTranslationRotationTarget(orientation, position, static_cast<float>(frames) * kRootAlignFrameScale);
    else
        processor->SetAlignTargetAtAnimEnd(orientation, position);
}

void PSCAF_Target_PickPointTarget(Agent* agent) {
    Player* player = agent->player;
    Instance* self = PlayerInstance(agent);
    PlayerTargeting* t = CombatTargeting(agent);
    if (player == nullptr || self == nullptr || t == nullptr) return;
    // Read for this agent's own number, so the two agents can take their targets from different
    // point lists.
    const int32_t list = player->GetSCPropertyInt(kPropertyPointList, agent->number);
    qel::Quat orientation;
    if (t->TestFlag(kTargetingFlagLockOn)) {
        Instance* forced = t->forcedTarget.Get();
        // A forced target that is gone is let go, and the lists decide.
        if (forced == nullptr) t->forcedTarget.Set(nullptr);
        // A forced target flagged for the stick stays forced but is passed over here, and the list
        // pick below decides.
        if (forced != nullptr && (forced->flags & kTargetByStick) == 0) {
            player->m_attackOrientation = Player_AimOrientation(orientation, forced, self, true);
            // Without point lists the forced target counts as accepted. One the list refuses is
            // still faced and still becomes the attack target, but the player's own position is
            // used, so the attack does not travel to it.
            const bool listed = player->m_pointLists == nullptr || player->m_pointLists->IsValidTarget(forced, list);
            player->m_attackPosition = listed ? forced->position : self->position;
            player->m_attackTarget.Set(forced);
            return;
        }
    }
    // The pick's own position is stored as it is, with no stand-off by the radii as in
    // PSCAF_Target_PickAttackPoint.
    if (Instance* picked = player->m_pointLists != nullptr ? player->m_pointLists->PickTarget(list) : nullptr) {
        player->m_attackPosition = picked->position;
        player->m_attackOrientation = Player_AimOrientation(orientation, picked, self, false);
        player->m_attackTarget.Set(picked);
        return;
    }
    // Nothing to aim at: face where the camera looks.
    const qel::Vector4 view = CameraManager::GetBiasedViewDirection(player->m_cameraManager);
    player->m_attackOrientation = player->OrientationFromDirection(qel::Vector3(view.x, view.y, view.z));
    player->m_attackTarget.Set(nullptr);
}

void PSCAF_Target_ReleaseLinked(Agent* agent) {
    if (PlayerTargeting* t = CombatTargeting(agent)) t->ReleaseLinkedObject();
}

void PSCAF_Target_ReleaseAttackLink(Agent* agent) {
    if (PlayerTargeting* t = CombatTargeting(agent)) t->ReleaseAttackLink();
}

namespace {

// Hands a root target to the agent's processor the way the root alignment
// does: over the state's alignment frames, else at the animation's end.
void AlignRoot(Agent* agent, const qel::Quat& orientation, const qel::Vector3& position) {
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const int32_t frames = agent->GetAlignFrameCount();
    if (frames > 0)
        processor->SetTranslationRotationTarget(orientation, position, static_cast<float>(frames) * kRootAlignFrameScale);
    else
        processor->SetAlignTargetAtAnimEnd(orientation, position);
}

}  // namespace

void PSCAF_ReleaseLinkedAlign(Agent* agent, Instance* linked) {
    Instance* self = PlayerInstance(agent);
    if (self == nullptr || linked == nullptr) return;
    qel::Quat orientation;
    Player_AimOrientation(orientation, linked, self, true);
    // The linked instance's position is the goal itself, without a stand-off, unless its stick
    // flag keeps the player in place.
    AlignRoot(agent, orientation, (linked->flags & kTargetByStick) != 0 ? self->position : linked->position);
}

void PSCAF_Target_TrackLinked(Agent* agent) {
    PlayerTargeting* t = CombatTargeting(agent);
    Instance* self = PlayerInstance(agent);
    if (t == nullptr || self == nullptr) return;
    // An attack target takes precedence; the linked object is followed only when there is none.
    if (Instance* target = t->attackTarget.Get()) {
        qel::Vector3 aim;
        // Without an aim point the slot stops here and does not turn to the linked object, so the
        // last root target stays in force.
        if (!GetTargetAimPoint(agent->player, aim, target, t->attackRecords[0].bone)) return;
        // Stand off from the aim point by both proxies' radii; a player
        // exactly on it has no line and takes the aim point itself.
        qel::Vector3 away = qel::Vector3DiffXYZ(self->position, aim);
        qel::Vector3 position = aim;
        if (qel::Vector3CanNormalize(away)) {
            qel::Vector3Normalize(away);
            // Measured from the aim point and not from the target's origin, so the goal follows
            // the chosen bone as it moves, in height as well.
            position = qel::Vector3SumXYZ(aim, qel::Vector3ScaledXYZ(away, ProxyRadius(self) + ProxyRadius(target)));
        }
        qel::Quat orientation;
        Player_AimOrientation(orientation, target, self, true);
        AlignRoot(agent, orientation, position);
        return;
    }
    if (Instance* linked = t->linkedObject.Get()) PSCAF_ReleaseLinkedAlign(agent, linked);
}

void PSCAF_Target_NotifyList(Agent* agent) {
    if (PlayerTargeting* t = CombatTargeting(agent)) t->NotifyListEntries(2);
}
