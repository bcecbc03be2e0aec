/*
 * Plays the enemy's part in three paired melee states, each keeping its progress in a typed record
 * on its state machine layer. The enter handlers copy what they need out of the switch payload, so
 * the updates and message handlers work from the layer record alone. Adrenaline and finishing wait
 * for an animation message, then share EndAfterBlow, which tries a death first, then a get-up, and
 * otherwise finishes the layer. Their exits give back the attacker's combat slot and undo the
 * physics, alignment or stun changes tied to the state.
 */
#include "ai/state/enemy_melee_reactions.h"

#include <cstring>
#include <limits>

#include "ai/enemy_anim_queries.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_records.h"
#include "anim/anim_processor.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/physics_proxy.h"

namespace {

// Applies only when the enemy has no hit reaction record; a record's own waitTime replaces it,
// even when that is zero.
constexpr float kDefaultWaitTime = 60.0f;
constexpr int32_t kAlignBoth = 3;
constexpr int32_t kDefaultDamageType = 1;
constexpr float kTurnAtOnce = std::numeric_limits<float>::max();

// The cast is unchecked, so T must be the data type of the state that owns the layer. Null covers
// both a missing data block and a layer without data, which is why each caller tests the result.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Size is the only type check, and a record larger than T passes. The result points into the
// request's own storage, so anything needed after enter has to be copied.
template <class T>
const T* Payload(const EnemyStateSwitchRequest* payload) {
    return payload != nullptr && payload->data != nullptr && payload->size >= sizeof(T)
               ? static_cast<const T*>(payload->data)
               : nullptr;
}

// The offset is not normalised: from (1, 2, 0) to (4, 6, 0) gives (3, 4, 0). The w of 0 marks a
// direction rather than a point. Only the second argument may be null.
qel::Vector3 Towards(const Instance* from, const Instance* to) {
    if (to == nullptr) return qel::Vector3();
    return qel::Vector3(to->position.x - from->position.x, to->position.y - from->position.y,
                        to->position.z - from->position.z, 0.0f);
}

// The attacker's combat slot on the enemy, when it holds one.
CombatSlotReservation* UsableReservation(Instance* instance, const Instance* attacker) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A null result makes the callers skip their release, so a slot that CanUse denies to this
    // attacker stays untouched.
    if (block == nullptr || attacker == nullptr || !block->combat.slotRequest.CanUse(attacker)) return nullptr;
    return &block->combat.slotRequest;
}

// The death check of a melee move; false when it started no death.
bool DeathCheck(Instance* instance, Instance* attacker, int32_t damageType) {
    return ENEMY_ProcessDeath(instance, Towards(instance, attacker), 0, damageType, 0, 0, 0, attacker);
}

// After the move's blow: a get-up when the record asks for it, else the
// layer is finished.
void EndAfterBlow(Instance* instance, int32_t layer, Instance* attacker, int32_t damageType, uint32_t getupFlag,
                  uint8_t getupVariant) {
    // A death that has started owns what follows; a get-up request or a finished layer after it
    // would compete with it.
    if (DeathCheck(instance, attacker, damageType)) return;
    const EnemyHitReactionDef* record = ENEMY_GetHitReactionData(instance);
    if (record != nullptr && (record->flags & getupFlag)) {
        EnemyGetupSwitchData payload;
        // The sense is inverted: a stored getupVariant of 1 requests variant 0, and 0 requests
        // variant 1.
        payload.variant = getupVariant ? 0 : 1;
        payload.fromLanding = 1;
        ENEMY_RequestGetup(instance, layer, "Getup", payload, EnemyStateMachine::kReplace);
        return;
    }
    ENEMY_FinishStateLayer(instance, layer);
}

}  // namespace

namespace enemy_melee_reaction {

// ---- WaitForMeleeHit ----

void WaitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* switchInfo) {
    // The deadline is set before the early return for a missing record or attacker, so a wait that
    // cannot align still ends through WaitUpdate.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyWaitForMeleeData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const auto* payload = Payload<EnemyWaitForMeleeSwitchData>(switchInfo);
    data->attacker = payload != nullptr ? payload->attacker : nullptr;
    const EnemyHitReactionDef* record = ENEMY_GetHitReactionData(instance);
    float wait = kDefaultWaitTime;
    if (record != nullptr) {
        if (record->waitAnim.IsSet())
            ENEMY_PlayAnimation(instance, record->waitAnim, 0, true, nullptr, -1.0f, 1.0f, false);
        wait = record->waitTime;
    }
    // With a waitTime of zero or less the deadline stays at the enter time, and the wait ends on
    // the first update with a later clock.
    data->waitEnd = EnemyGameTime();
    if (wait > 0.0f) data->waitEnd.Add(wait);
    if (record == nullptr || data->attacker == nullptr) return;
    HitReactionChoice choice;
    EnemyHitRecord description;
    // The description serves only to classify where the attacker stands; nothing but
    // choice.direction is read from the result.
    description.damageKind = 2;
    ENEMY_ChooseHitReaction(choice, description, 0, Towards(instance, data->attacker), record, instance, -1);
    int32_t index = 0;
    // Codes without a case share slot 0, which keeps the index within 0 to 3. Direction 3 reads
    // alignKeys[2], for example, and direction 6 reads alignKeys[0].
    switch (choice.direction) {
    case 5: index = 1; break;
    case 3: index = 2; break;
    case 7: index = 3; break;
    default: index = 0; break;
    }
    const int32_t key = record->alignKeys[index];
    // This switches pairing off for one direction only; the wait and its animation carry on.
    if (key == kHitReactionNoAlignment) return;
    ENEMY_StartPairedAlignment(block->animDriver, instance, data->attacker, key,
                               payload != nullptr ? payload->variant : -1, kAlignBoth);
}

void WaitUpdate(Instance* instance, int32_t layer) {
    const auto* data = LayerData<EnemyWaitForMeleeData>(instance, layer);
    if (data != nullptr && data->waitEnd.Less(EnemyGameTime())) ENEMY_FinishStateLayer(instance, layer);
}

bool WaitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    const auto* data = LayerData<EnemyWaitForMeleeData>(instance, layer);
    if (data == nullptr) return false;
    // The attacker's own messages carry it as their first data word.
    const auto* words = reinterpret_cast<const uintptr_t*>(message.data);
    // The null tests must come first because words is dereferenced last. A true result also proves
    // words non-null, which lets case 233 read words[2] without testing again.
    const bool fromAttacker = words != nullptr && data->attacker != nullptr &&
                              reinterpret_cast<Instance*>(words[0]) == data->attacker;
    switch (message.id) {
    case 219:
        if (fromAttacker) ENEMY_FinishStateLayer(instance, layer);
        return true;
    case 233:
        if (fromAttacker && words[2] != 0) ENEMY_FinishStateLayer(instance, layer);
        return true;
    // Ends the wait yet reports the message as unhandled, unlike 219 and 233, which count as
    // handled whoever sent them.
    case 239:
        if (fromAttacker) ENEMY_FinishStateLayer(instance, layer);
        return false;
    default: return false;
    }
}

// ---- AdrenalineMeleeHit ----

void AdrenalineEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* switchInfo) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyAdrenalineMeleeHitData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAdrenalineMeleeHitSwitchData payload =
        Payload<EnemyAdrenalineMeleeHitSwitchData>(switchInfo) != nullptr
            ? *Payload<EnemyAdrenalineMeleeHitSwitchData>(switchInfo)
            : EnemyAdrenalineMeleeHitSwitchData{};
    data->done = 0;
    if (payload.moveRecord != nullptr) {
        data->moveRecordGiven = 1;
        // The record is copied by value, so it outlives the payload. Its source takes precedence
        // over payload.attacker, and its value later replaces the default damage type.
        data->moveRecord = *payload.moveRecord;
        data->attacker = payload.moveRecord->source;
    } else {
        data->moveRecordGiven = 0;
        data->attacker = payload.attacker;
    }
    data->orientation = payload.orientation;
    data->position = payload.position;
    data->alignTime = payload.alignTime;
    const EnemyHitReactionDef* record = ENEMY_GetHitReactionData(instance);
    // This points into the hit reaction record instead of copying, so that record must outlive the
    // state. Null makes the first update finish the layer.
    data->reactionAnim = record != nullptr && record->adrenalineAnim.IsSet() ? &record->adrenalineAnim : nullptr;
    data->getupVariant =
        record != nullptr && payload.noGetupVariant == 0 && (record->flags & kHitReactionDefGetupVariant) ? 1 : 0;
    if (record != nullptr && (record->flags & kHitReactionDefFaceAttacker) && data->attacker != nullptr)
        ENEMY_TurnTowards(instance, Towards(instance, data->attacker), kTurnAtOnce, 0.0f);
    if (data->reactionAnim != nullptr) {
        ENEMY_PlayAnimation(instance, *data->reactionAnim, 0, true, nullptr, -1.0f, 1.0f, false);
        // A positive alignTime hands the placement to the animation driver; zero or less stores
        // position and rotation at once. Without a reaction animation neither happens.
        if (data->alignTime > 0.0f) {
            block->animDriver.SetAlignTarget(0, data->orientation, data->position, data->alignTime);
        } else {
            INSTANCE_StorePosition(instance, data->position, "adr melee hit");
            qel::Matrix4 m;
            qel::Matrix4FromQuat(m, data->orientation);
            qel::Vector3 angles;
            qel::EulerFromMatrix4(angles, m, 21);
            INSTANCE_StoreRotation(instance, angles, "adr melee hit");
        }
    }
    if (CombatSlotReservation* reservation = UsableReservation(instance, data->attacker)) {
        reservation->Release();
        reservation->Reserve(nullptr, data->attacker, 0);
    }
    // Paired with EnableCollision in AdrenalineExit, which runs even when the layer data is gone.
    if (instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
}

void AdrenalineUpdate(Instance* instance, int32_t layer) {
    auto* data = LayerData<EnemyAdrenalineMeleeHitData>(instance, layer);
    if (data == nullptr || data->done) return;
    // Makes the update act once: it ends a state that has no animation and otherwise leaves the
    // ending to the message handler.
    data->done = 1;
    if (data->reactionAnim == nullptr) ENEMY_FinishStateLayer(instance, layer);
}

bool AdrenalineHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    auto* data = LayerData<EnemyAdrenalineMeleeHitData>(instance, layer);
    if (data == nullptr || (message.id != 21 && message.id != 24 && message.id != 141)) return false;
    const int32_t damageType = data->moveRecordGiven ? data->moveRecord.value : kDefaultDamageType;
    EndAfterBlow(instance, layer, data->attacker, damageType, kHitReactionDefAdrenalineGetup, data->getupVariant);
    return true;
}

void AdrenalineExit(Instance* instance, int32_t layer) {
    const auto* data = LayerData<EnemyAdrenalineMeleeHitData>(instance, layer);
    // Usability is asked again here because the slot may have changed hands since enter.
    if (data != nullptr)
        if (CombatSlotReservation* reservation = UsableReservation(instance, data->attacker)) reservation->Release();
    if (instance->physicsProxy != nullptr) instance->physicsProxy->EnableCollision();
}

// ---- StunnedFinishingMove ----

void FinishingUpdate(Instance* instance, int32_t layer) {
    auto* data = LayerData<EnemyStunnedFinishingMoveData>(instance, layer);
    if (data == nullptr || data->done) return;
    data->done = 1;
    if (data->anim == nullptr) {
        ENEMY_FinishStateLayer(instance, layer);
        return;
    }
    // The alignment applies to the next track, so it has to be set before the animation is played.
    ANIM_SetNextTrackAlignment(data->orientation, data->position);
    ENEMY_PlayAnimation(instance, *data->anim, 0, true, data->partner, -1.0f, 1.0f, false);
}

bool FinishingHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    auto* data = LayerData<EnemyStunnedFinishingMoveData>(instance, layer);
    if (data == nullptr || (message.id != 21 && message.id != 141)) return false;
    EndAfterBlow(instance, layer, data->moveRecord.source, data->moveRecord.value, kHitReactionDefFinishingGetup,
                 data->getupVariant);
    return true;
}

void FinishingExit(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // These resets come before the layer data lookup, so alignment and stun are reset even when
    // the record is missing.
    ANIM_SetNextTrackAlignment(qel::kQuatIdentity, qel::Vector3());
    block->combat.SetStun(nullptr, EnemyGameTime(), 0.0f);
    const auto* data = LayerData<EnemyStunnedFinishingMoveData>(instance, layer);
    if (data != nullptr)
        if (CombatSlotReservation* reservation = UsableReservation(instance, data->partner)) reservation->Release();
}

}  // namespace enemy_melee_reaction
