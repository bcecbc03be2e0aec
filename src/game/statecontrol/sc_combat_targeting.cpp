/*
 * Runs the enter, per-tick and exit actions of the player's combat states: turning and moving
 * toward a target, aiming, firing, look-at, spread and state effects. The actions take an Agent
 * and reach the player's targeting, inventory and animation processors through small null-tolerant
 * helpers, so an absent record usually ends or shortens the action quietly. Approach actions build
 * an alignment record of a rotation and a position, which PLAYER_PlayApproachAlign hands to the
 * agent's processor as a timed target. Several enter and exit actions form pairs over shared
 * player or targeting state, such as a flag, an effect slot or the playback rate, and the exit
 * undoes what the entry set.
 */
#include "game/statecontrol/sc_combat_targeting.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/look_at_controller.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/effect_handle.h"
#include "game/player/inventory.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_combat_activities.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "physics/physics_proxy.h"
#include "script/script_object.h"
#include "script/ui_screen.h"

namespace {

// The value types of property 265 and the object-data aim byte each sets.
constexpr int16_t kAimValueTypeA = 8;
constexpr int16_t kAimValueTypeB = 9;
constexpr int16_t kAimValueTypeC = 10;
constexpr int16_t kAimValueTypeAux = 11;
// Property 338's types: a full spread, or the weapon's own.
constexpr int16_t kSpreadTypeFull = 7;
constexpr int16_t kSpreadTypeWeapon = 2;
constexpr float kFullSpread = 100.0f;
// The point list the melee approach picks from.
constexpr int32_t kMeleeList = 5;
// Track time per frame of the frame counts the states give.
constexpr float kFrameTimeScale = 100.0f;
// Inverse of kFrameTimeScale: 30 frames are 3000 units of track time, and 3000 units are 30
// frames. The two must change together, or a length read from the animation would no longer match
// the length handed back to the processor.
constexpr float kFramesPerTrackTime = 0.01f;
constexpr float kBaseRateScale = 0.01f;
// The item's animation entries of a shot: while aiming, and from the hip.
constexpr int32_t kShotRequestAiming = 4;
constexpr int32_t kShotRequestHip = 5;
// The targeting flag that tells the aimed shot from the hip shot.
constexpr int32_t kTargetingFlagAimedShot = 3;
constexpr int32_t kTargetingFlagReload = targeting_flag::kReloadRequested;
// The action record of the attack control; bit 0x10 of its state: pressed
// this frame.
constexpr int32_t kActionAttack = 0;
constexpr uint32_t kAttackPressed = kActionPressed;

PlayerTargeting* ApproachTargeting(const Agent* agent) { return agent->player != nullptr ? agent->player->m_targeting : nullptr; }
Inventory* ApproachGear(const Agent* agent) { return agent->player != nullptr ? agent->player->m_inventory : nullptr; }
// The player's own instance wins when it exists; otherwise the agent's owner stands in, so the
// result can still be null and callers test it.
Instance* ApproachSelf(const Agent* agent) {
    return agent->player != nullptr && agent->player->m_instance != nullptr ? agent->player->m_instance : agent->owner;
}
Instance* FiringItem(const Agent* agent) {
    const Inventory* inventory = ApproachGear(agent);
    return inventory != nullptr ? inventory->GetActiveGearItem() : nullptr;
}
// Which of the player's two agents this is (the upper body: 1).
int32_t EffectSlot(const Agent* agent) {
    // Compares the agent with the player's agent 1; a missing player or state control also gives
    // 0, so the result is a valid index for two slots.
    const Player* player = agent->player;
    if (player != nullptr && player->m_stateControl != nullptr && player->m_stateControl->GetAgent(1) == agent) return 1;
    return 0;
}
// An instance without a physics proxy counts as radius 0, so a stand-off distance then rests on
// the other party's radius alone.
float ApproachRadius(const Instance* instance) {
    return instance != nullptr && instance->physicsProxy != nullptr ? instance->physicsProxy->currentRadius : 0.0f;
}
// Builds a rotation purely about the up axis from the instance's current yaw, dropping any pitch
// or roll; null gives yaw 0.
qel::Quat StandingFacing(const Instance* self) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::Vector3(0.0f, 0.0f, 1.0f), self != nullptr ? self->rotation.z : 0.0f);
    return q;
}
// Picks a processor by index on the player's instance, whichever agent is running;
// agent->Processor() is used instead where the action concerns the running agent's own animation.
AnimProcessor* ProcessorAt(const Agent* agent, int32_t index) {
    Instance* self = ApproachSelf(agent);
    return self != nullptr && self->anim != nullptr ? self->anim->GetProcessor(index) : nullptr;
}

}  // namespace

// ---- Routines ----

PlayerApproachAlign PLAYER_ComputeApproachAlign(Agent* agent, const Instance* target) {
    // Without an instance for the player the record goes back as constructed. Otherwise the
    // position is where the player already stands, so by itself the record asks for a turn only;
    // callers that want movement overwrite the position.
    PlayerApproachAlign record;
    const Instance* self = ApproachSelf(agent);
    if (self == nullptr) return record;
    Player_AimOrientation(record.rotation, target, self, true);
    record.position = self->position;
    return record;
}

// Places the player on the line from the target through its present position, at the sum of both
// radii. With the target at (0,0,0), the player at (3,0,0) and radii 0.5 and 0.7, the goal is
// (1.2,0,0). A player already closer than that is sent outward along the same line.
void PLAYER_MeleeStandOff(Instance* target, Agent* agent) {
    Instance* self = ApproachSelf(agent);
    if (target == nullptr || self == nullptr) return;
    PlayerApproachAlign record = PLAYER_ComputeApproachAlign(agent, target);
    qel::Vector3 away = qel::Vector3DiffXYZ(self->position, target->position);
    // Normalising a zero-length offset would give no usable direction, so coinciding positions
    // take the other branch.
    if (qel::Vector3CanNormalize(away)) {
        qel::Vector3Normalize(away);
        record.position = qel::Vector3SumXYZ(target->position,
                                             qel::Vector3ScaledXYZ(away, ApproachRadius(self) + ApproachRadius(target)));
    } else {
        // Standing on the target's point there is no line to stand off
        // along: the player keeps where it stands and its facing.
        record.position = self->position;
        record.rotation = StandingFacing(self);
    }
    PLAYER_PlayApproachAlign(record, agent);
}

// Reads the approach length in frames from one of two properties. A null return means the property
// is absent, and out is then untouched, so the caller must initialise it. A non-null return does
// not prove out was written: an animation-time property with an unexpected value only logs a
// warning.
const SCProperty* PLAYER_ReadAnimFrames(int32_t& out, Agent* agent, bool alternate) {
    const SCProperty* value = agent->GetPropertyValue(alternate ? kPropertyApproachFramesAlt : kPropertyApproachFrameCount);
    if (value == nullptr) return nullptr;
    if (value->type != kPropertyTypeAnimTime) {
        out = SCPROPERTY_GetInt(value);
        return value;
    }
    if (value->value != kAnimTimeComparison) {
        QEL_DPRINTF(g_dcStateControl, "WARNING: AnimTarget_Time given bad SCCondComparison\n");
        return value;
    }
    // The length of the current animation is turned into whole frames, with the fraction dropped:
    // 2550 units give 25 frames. No processor gives 0.
    const AnimProcessor* processor = agent->Processor();
    const float length = processor != nullptr ? processor->GetCurrentAnimDuration() : 0.0f;
    out = static_cast<int32_t>(length * kFramesPerTrackTime);
    return value;
}

// Hands an alignment to the running agent's processor, unless the player's m_wallPlantRemote is
// set or the state's property forbids it.
void PLAYER_PlayApproachAlign(const PlayerApproachAlign& record, Agent* agent) {
    const Player* player = agent->player;
    if (player != nullptr && player->m_wallPlantRemote != 0) return;
    if (SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyNoApproachAlign))) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    // Starting at 0 matters, because the read below can leave the value alone. With 1 frame or
    // more the player is moved and turned over that time, 12 frames being 1200 units; with 0 or
    // less only the rotation is blended, over the animation, and the record's position is ignored.
    int32_t frames = 0;
    PLAYER_ReadAnimFrames(frames, agent, false);
    if (frames >= 1)
        processor->SetTranslationRotationTarget(record.rotation, record.position,
                                                static_cast<float>(frames) * kFrameTimeScale);
    else
        processor->SetRotationTargetOverAnim(record.rotation);
}

// Turns the player toward the target held in reference 0, using what is left of the current
// animation as the time for the turn. It is run per tick, so the goal follows a moving target and
// the remaining time shrinks.
void PLAYER_FaceLockedTarget(Agent* agent) {
    PlayerTargeting* t = ApproachTargeting(agent);
    Instance* self = ApproachSelf(agent);
    if (t == nullptr || self == nullptr) return;
    qel::InstanceHandle* reference = t->GetCurrentTargetRef(0);
    if (reference == nullptr) return;
    Instance* target = reference->Get();
    // The reference no longer resolves to an instance, so it is emptied in the targeting itself,
    // through the pointer, and later readers see no target.
    if (target == nullptr) {
        *reference = qel::InstanceHandle{};
        return;
    }
    // Offset from player to target. If both stand on the same point the test below compares 0 with
    // 0 and returns, and the horizontal part is checked again before it is normalised.
    const qel::Vector3 e = qel::Vector3DiffXYZ(target->position, self->position);
    // Nothing to turn toward when the target stands (nearly) straight above.
    if (!(e.z < qel::Vector3Length(e) * std::cos(kFaceTargetMaxElevation))) return;
    qel::Vector3 h(e.x, e.y, 0.0f);
    if (!qel::Vector3CanNormalize(h)) return;
    qel::Vector3Normalize(h);
    // The player faces along its -y axis with z up: the turn about the up
    // axis that puts -y on h.
    qel::Quat rotation;
    qel::QuatFromAxisAngle(rotation, qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3ToYaw(h));
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    // Remaining track time of the animation. The position goal is the player's present position,
    // so the request changes the heading without asking for travel.
    const float left = processor->GetCurrentAnimDuration() - processor->GetCurrentAnimTime();
    processor->SetTranslationRotationTarget(rotation, self->position, left);
}

uint8_t g_combatScreenEventSuppressed = 0;
namespace {
// Null means the default route through the global screen object; passing null to the setter
// restores it.
CombatScreenEventHook s_combatScreenEvent = nullptr;
}  // namespace

void PLAYER_SetCombatScreenEventHook(CombatScreenEventHook hook) { s_combatScreenEvent = hook; }

void PLAYER_RaiseCombatScreenEvent() {
    // While suppressed, the event is dropped, not queued: clearing the flag later does not raise
    // it.
    if (g_combatScreenEventSuppressed != 0) return;
    // An installed hook takes the event; otherwise the global screen object.
    if (s_combatScreenEvent != nullptr)
        s_combatScreenEvent();
    else
        qel::ScriptObjectHandle(qel::UISCREEN_GetGlobalScreenObject()).CallScreenEvent();
}

void PLAYER_PostCombatMessage(Instance* instance) { INSTANCE_PostMessage(instance, kMessageGearActionEnded, 0); }

void Weapon_FireRoutine(ItemUseData* weapon, Instance*) {
    if (weapon != nullptr) ++weapon->shots;
}

void Player_ResetAimMode(Player* player, int32_t) {
    if (player != nullptr) player->m_aimMode = 0;
}

// ---- Both agents ----

void PSCAF_X_Combat_ResetAim(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->aimWord = 0;
    if (Inventory* inventory = ApproachGear(agent)) inventory->ReleaseActiveGear();
}

void PSCAF_A_Combat_AimValues(Agent* agent) {
    Player* player = agent->player;
    const PlayerObjectData* data = agent->objectData;
    const SCProperty* type = agent->GetPropertyValue(kPropertyAimValueType);
    if (player == nullptr || data == nullptr || type == nullptr) return;
    // The property's type, not its value, selects both the source byte and the destination. Type 8
    // copies aimValueBytes[0] to m_aimValueA; a type outside the four listed changes nothing.
    switch (type->type) {
        case kAimValueTypeA: player->m_aimValueA = data->aimValueBytes[0]; break;
        case kAimValueTypeB: player->m_aimValueB = data->aimValueBytes[1]; break;
        case kAimValueTypeC: player->m_aimValueB = data->aimValueBytes[2]; break;
        case kAimValueTypeAux: player->m_aimValueB = data->aimAuxByte; break;
        default: break;
    }
}

void PSCAF_A_Combat_TargetBit(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->SetFlag(kTargetingFlagStateTarget);
}

void PSCAF_X_Combat_TargetBit(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->ClearFlag(kTargetingFlagStateTarget);
}

void PSCAF_X_Combat_Stow(Agent* agent) {
    Inventory* inventory = ApproachGear(agent);
    if (inventory == nullptr) return;
    // Releases the gear like the aim reset does, but also leaves pendingDraw set in the inventory.
    inventory->ReleaseActiveGear();
    inventory->pendingDraw = 1;
}

void PSCAF_X_Combat_LinkedEvents(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->FireLinkedEvents(0);
}

// Fires the linked events with 1 only on a tick where the attack control was newly pressed, so
// holding it does not repeat them. Disabled input or a missing action map fires nothing; the exit
// action fires them with 0.
void PSCAF_P_Combat_LinkedEvents(Agent* agent) {
    Player* player = agent->player;
    PlayerTargeting* t = ApproachTargeting(agent);
    if (player == nullptr || t == nullptr || !player->IsInputEnabled()) return;
    const InputController* controller = player->GetInputController();
    const InputActionMap* map = controller != nullptr ? controller->actionMap : nullptr;
    if (map == nullptr || map->actions == nullptr) return;
    if ((map->actions[kActionAttack].state & kAttackPressed) != 0) t->FireLinkedEvents(1);
}

void PSCAF_A_Combat_Effect(Agent* agent) {
    Player* player = agent->player;
    Instance* self = ApproachSelf(agent);
    if (player == nullptr || self == nullptr || agent->objectData == nullptr) return;
    EffectSpawnArgs args;
    args.objectId = agent->objectData->combatEffectObject;
    args.position = qel::Vector3SumXYZ(self->position, qel::Vector3(0.0f, 0.0f, kStateEffectHeight));
    args.attach = self;
    args.owner = self;
    // Each of the player's two agents has its own slot, so an effect started by the upper body
    // does not take the place of one started by agent 0. The exit action works out the same slot
    // again to release it.
    player->m_stateEffects[EffectSlot(agent)].Spawn(args);
}

void PSCAF_X_Combat_Effect(Agent* agent) {
    if (Player* player = agent->player) player->m_stateEffects[EffectSlot(agent)].Release(true);
}

// ---- Agent 0 ----

void PSCAF_X_Combat_Approach(Agent*) {}

void PSCAF_A_Combat_FinishingGrab(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->StartFinishingGrab();
}

void PSCAF_A_Combat_PairedMove(Agent* agent) {
    PlayerTargeting* t = ApproachTargeting(agent);
    if (t == nullptr) return;
    const SCProperty* move = agent->GetPropertyValue(kPropertyPairedMove);
    // A state without the property starts move 0; the per-tick action then advances the move by
    // the frame time.
    t->StartPairedMove(move != nullptr ? SCPROPERTY_GetInt(move) : 0);
}

void PSCAF_P_Combat_PairedMove(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->PairedMoveStep(gGT.frameTime);
}

void PSCAF_A_Combat_HoldTarget(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->CaptureTarget();
}

void PSCAF_X_Combat_HoldTarget(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->ReleaseHeldTarget();
}

void PSCAF_P_Combat_FaceTarget(Agent* agent) { PLAYER_FaceLockedTarget(agent); }

// Chooses between three approaches: onto the target's own point when it is also the list's pick,
// to a stand-off distance when it is another accepted target, or a plain alignment where the
// player stands when there is no acceptable target.
void PSCAF_A_Combat_MeleeApproach(Agent* agent) {
    Player* player = agent->player;
    PlayerTargeting* t = ApproachTargeting(agent);
    if (player == nullptr || t == nullptr) return;
    Instance* target = t->GetCurrentTarget(kMeleeList);
    PlayerPointLists* lists = player->m_pointLists;
    Instance* entry = lists != nullptr ? lists->PickTarget(kMeleeList) : nullptr;
    // Both handles are emptied before any decision, so the plain alignment at the end leaves no
    // target of an earlier approach behind. approachHandle is set for an accepted target,
    // approachEntry only when that target is also the list's pick.
    t->approachHandle = qel::InstanceHandle{};
    t->approachEntry = qel::InstanceHandle{};
    if (target != nullptr && INSTANCE_GetFamilyId(target) != kNoApproachFamily) {
        // Without the lock-on flag the target is taken as it is. With it, the point lists must
        // confirm the target for the melee list, and a player without point lists is refused.
        const bool accepted = !t->TestFlag(targeting_flag::kLockOnList0) ||
                              (lists != nullptr && lists->IsValidTarget(target, kMeleeList));
        if (accepted) {
            if (entry == target) {
                // Along the entry: face the target and arrive on its point.
                PlayerApproachAlign record = PLAYER_ComputeApproachAlign(agent, target);
                // The computed record holds the player's own position, so it has to be replaced
                // here for the player to travel to the entry.
                record.position = entry->position;
                PLAYER_PlayApproachAlign(record, agent);
                t->approachEntry.Set(entry);
            } else {
                PLAYER_MeleeStandOff(target, agent);
            }
            t->approachHandle.Set(target);
            return;
        }
    }
    // Reached with a null target, one of the excluded family, or one the lists refused. The
    // position is the player's own, and the target may be null in this call.
    PLAYER_PlayApproachAlign(PLAYER_ComputeApproachAlign(agent, target), agent);
}

void PSCAF_A_Combat_PickTarget(Agent* agent) {
    PlayerPointLists* lists = agent->player != nullptr ? agent->player->m_pointLists : nullptr;
    const SCProperty* list = agent->GetPropertyValue(kPropertyPickList);
    // Only the call itself matters here, the returned pick being dropped; a state without the
    // property uses list 0.
    if (lists != nullptr) lists->PickTarget(list != nullptr ? SCPROPERTY_GetInt(list) : 0);
}

// ---- Agent 1 ----

void PSCAF_X_Combat_Aim(Agent* agent) {
    // Clears the three aim values together; the gear release and the flag below do not depend on
    // each other, so a missing inventory does not keep the aim pose flag set.
    if (Player* player = agent->player) player->m_aimValueA = player->m_aimValueB = player->m_aimValueC = 0.0f;
    if (Inventory* inventory = ApproachGear(agent)) inventory->ReleaseActiveGear();
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->ClearFlag(kTargetingFlagAimPose);
}

// Does two separate jobs. With a weapon record it fits the animation to the shot's length, counts
// the shot and tells the item's owner; then, in the aim pose, it plays the item's shot animation
// on the upper body. An item without a weapon record can still reach the second part.
void PSCAF_A_Combat_Fire(Agent* agent) {
    Player* player = agent->player;
    PlayerTargeting* t = ApproachTargeting(agent);
    Instance* item = FiringItem(agent);
    if (ItemUseData* weapon = ITEM_GetUseData(item)) {
        // The rate value is the shot's length in hundredths of the firing
        // animation's frames: the animation plays out in that time.
        const float shot = weapon->fireRate * kFrameTimeScale;
        // A rate value of 20 gives a shot of 2000 units; an animation of 3000 units then plays at
        // 3000 / 2000 = 1.5 times speed. A shot or an animation of zero length leaves the playback
        // rate alone, which also avoids a division by zero.
        if (shot > 0.0f) {
            if (AnimProcessor* processor = agent->Processor()) {
                const float duration = processor->GetCurrentAnimDuration();
                if (duration > 0.0f) processor->SetPlaybackRate(duration / shot);
            }
        }
        Weapon_FireRoutine(weapon, item);
        // The owner is told only while the weapon's firing field is 0; the message carries the
        // item's address as its data.
        if (Instance* source = item->owner; source != nullptr && weapon->firing == 0)
            INSTANCE_PostMessage(source, kMessageWeaponFired, reinterpret_cast<uintptr_t>(item));
    }
    if (t == nullptr || player == nullptr || item == nullptr || !t->TestFlag(kTargetingFlagAimPose)) return;
    // The targeting flag selects entry 4 for an aimed shot or entry 5 for a hip shot from the
    // item's list. If the list has no such animation, nothing is played and m_weaponEffectRequest
    // keeps its value.
    const int32_t key = t->TestFlag(kTargetingFlagAimedShot) ? kShotRequestAiming : kShotRequestHip;
    const AnimRequestRecord request = ItemRecord_FindAnimRequest(ApproachGear(agent), item, key);
    AnimProcessor* upper = ProcessorAt(agent, 1);
    if (request.id == kItemAnimNone || upper == nullptr) return;
    upper->PlayAnimRequest(&request, item->object != nullptr ? item->object->objectData : nullptr, false);
    player->m_weaponEffectRequest = upper->previousRequestId;
}

void PSCAF_X_Combat_Fire(Agent* agent) {
    // Undoes the shot's playback rate, which would otherwise stay on the processor after the
    // firing state ends.
    if (AnimProcessor* processor = agent->Processor()) processor->SetPlaybackRate(1.0f);
    INSTANCE_PostMessage(FiringItem(agent), kMessageFireEnded, 0);
}

void PSCAF_X_Combat_AimMode(Agent* agent) {
    PlayerTargeting* t = ApproachTargeting(agent);
    if (t == nullptr) return;
    if (!t->TestFlag(kTargetingFlagAimMode)) {
        Player_ResetAimMode(agent->player, 1);
        t->ClearFlag(kTargetingFlagAimMode);
    }
    // The reload request is dropped on leaving, whatever the aim mode flag says.
    t->ClearFlag(kTargetingFlagReload);
}

void PSCAF_A_Combat_Idle(Agent*) {}

void PSCAF_A_Combat_Spread(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Zero is the result for a state without the property, an unknown type or no weapon in hand.
    // Type 7 gives 100 and needs no weapon; type 2 copies the weapon's own spread.
    player->m_aimSpread = 0.0f;
    const SCProperty* spread = agent->GetPropertyValue(kPropertySpread);
    if (spread != nullptr) {
        if (spread->type == kSpreadTypeFull) {
            player->m_aimSpread = kFullSpread;
        } else if (const ItemUseData* weapon = ITEM_GetUseData(FiringItem(agent))) {
            if (spread->type == kSpreadTypeWeapon) player->m_aimSpread = weapon->spread;
        }
    }
}

void PSCAF_A_Combat_LookHold(Agent* agent) {
    if (agent->player != nullptr && agent->objectData != nullptr) agent->player->m_lookAtHold = agent->objectData->lookAtHold;
}

void PSCAF_X_Combat_Look(Agent* agent) {
    if (PlayerTargeting* t = ApproachTargeting(agent)) t->UpdateLookAt(false);
}

void PSCAF_P_Combat_Look(Agent* agent) {
    Player* player = agent->player;
    PlayerTargeting* t = ApproachTargeting(agent);
    // A non-zero hold value, which PSCAF_A_Combat_LookHold copies from the object data, suspends
    // the look-at update entirely: it is neither refreshed nor switched off until the hold is 0
    // again.
    if (player == nullptr || t == nullptr || player->m_lookAtHold != 0.0f) return;
    t->UpdateLookAt(player->GetSCPropertyBool(kPropertyLookAtTarget, 2));
}

void PSCAF_A_Combat_ReplayAnim(Agent* agent) {
    if (!SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyReplayAnim))) return;
    AnimProcessor* processor = ProcessorAt(agent, 1);
    // The state's animation goes to processor 1 even when agent 0 runs the action, and a state
    // that names no animation is skipped.
    if (processor == nullptr || agent->current == nullptr || agent->current->animation.id == kSCStateNoAnimation) return;
    processor->PlayAnimRequest(&agent->current->animation, nullptr, false);
}

void PSCAF_A_Combat_BaseRate(Agent* agent) {
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const AnimProcessor* first = ProcessorAt(agent, 0);
    // The first blend parameter of processor 0 is read as a percentage and its inverse is passed
    // on: 50 becomes 0.5 and gives 2, while 200 gives 0.5. A missing processor counts as parameter
    // 0 and gives 1.
    const float parameter = first != nullptr ? first->blendParams[0] * kBaseRateScale : 0.0f;
    // A parameter of 0 would ask for an endless blend: the base plays at once.
    processor->PlayBaseAnimation(0.0f, parameter != 0.0f ? 1.0f / parameter : 1.0f);
}
