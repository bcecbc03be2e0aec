/*
 * Runs three enemy states that answer a hit: Hit, the full reaction; MoveHit, which plays on layer
 * 1 beside whatever layer 0 does; and Stunned, which lasts until a set time. For the first two,
 * Enter copies the hit from the switch payload into the layer's data, picks a reaction entry and
 * animation, sets the cooldown timers and may start a push. Update steps that push and closes the
 * layer once the reaction is over, and Exit drops flags raised on the data block. What Enter
 * leaves in the layer data steers the later calls, so it has to run first.
 */
#include "ai/state/enemy_hit_states.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ai/behavior/enemy_behavior_search.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_hit_reaction.h"
#include "ai/enemy_requests.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_panic_reaction.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_regenerate.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

constexpr float kPushGravity = -3.0f;
constexpr float kPanicRange = 90.0f;
constexpr float kDefaultStunTurnRate = 12.0f;
// A non-zero answer to this query selects the component's queryRecord.
constexpr int32_t kQueryReactionRecord = 396;
// Raised in the animation driver's flags by MoveHitEnter and dropped by MoveHitExit.
constexpr uint32_t kMovingHitBit = 0x40;

// States are told apart by name, so renaming one changes the tests and priorities below without a
// build error. A null state matches no name.
bool Named(const EnemyState* state, const char* name) { return state != nullptr && std::strcmp(state->name, name) == 0; }

bool OneOf(const EnemyState* state, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (Named(state, n)) return true;
    return false;
}

// The cast is unchecked: T has to be the data type of the state that runs on `layer`. The result
// can be null, and callers test for that.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// A payload smaller than T counts as none. Size is the only check, so the data of another type
// that is large enough would pass.
template <class T>
const T* Payload(const EnemyStateSwitchRequest* payload) {
    return payload != nullptr && payload->data != nullptr && payload->size >= sizeof(T)
               ? static_cast<const T*>(payload->data)
               : nullptr;
}

const AnimRef* Valid(const AnimRef& a) { return a.IsSet() ? &a : nullptr; }

GameTime Now() { return EnemyGameTime(); }

float YawOf(const qel::Vector3& d) { return std::atan2(-d.x, d.y); }

void Face(Instance* instance, const qel::Vector3& direction) {
    qel::Vector3 rotation = instance->rotation;
    rotation.z = std::atan2(direction.x, -direction.y);
    INSTANCE_StoreRotation(instance, rotation, "hit");
}

bool Alive(const Instance* instance) { return !ENEMY_HasNoHealth(instance); }

// The record's default duration stands in for a missing entry.
int32_t ReactionDuration(const EnemyHitReactionDef* record, const EnemyHitReactionEntry* entry) {
    // An entry's duration wins even when it is 0.
    if (entry != nullptr) return entry->duration;
    return record != nullptr ? record->defaultDuration : 0;
}

qel::Vector3 Scaled(const qel::Vector3& d, float s) { return qel::Vector3(d.x * s, d.y * s, d.z * s, 0.0f); }

// 1 and 0 of ChooseDirectionalAnim for an item or an entry.
void ChooseDirectional(HitReactionChoice& out, const AnimRef& front, const AnimRef& back, const AnimRef& sideA,
                       const AnimRef& sideB, bool flag, float side, float forward) {
    const AnimRef* chosen = nullptr;
    // A side wins only when it is strictly larger, so a hit on the diagonal counts as front or
    // back. Side 0.8 with forward 0.6 picks side A and direction 3.
    if (std::fabs(forward) < std::fabs(side)) {
        chosen = side > 0.0f ? Valid(sideA) : Valid(sideB);
        out.direction = side > 0.0f ? 3 : 7;
    }
    // An unset side animation falls back to front or back by the sign of `forward`, and the
    // direction code is rewritten to match: 1 front, 3 side A, 5 back, 7 side B.
    if (chosen == nullptr) {
        if (forward >= 0.0f) {
            chosen = Valid(front);
            out.direction = 1;
            out.interrupt = 1;
        } else {
            chosen = Valid(back);
            out.direction = 5;
        }
    }
    if (flag) out.interrupt = 0;
    out.anim = chosen;
}

const EnemyAttackDef* RunningMeleeDefinition(const Instance* instance) {
    // The state test has to come first: only in a melee state may layer 0's data be read as attack
    // data.
    if (!ENEMY_IsInMeleeAttackState(instance)) return nullptr;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const auto* data = static_cast<const EnemyAttackData*>(block->stateMachine.GetData(0));
    return data != nullptr ? data->definition : nullptr;
}

void FinishLayer(Instance* instance, int32_t layer) {
    ENEMY_MarkStateLayerDone(instance, layer);
    ENEMY_RequestLayerStop(instance, layer);
}

// HitEnter calls this with and without a payload, so that an attack cut off by the hit leaves no
// pending words behind.
void ClearAttackWords(EnemyDataBlock& block) {
    block.combat.attackWord = 0;
    block.combat.attackState = 0;
    block.attackPending = 0;
    block.attackStateByte = 0;
}

// The attack test of a counter: the entry names one and the enemy has a
// target to strike.
bool CounterPossible(Instance* instance, int32_t counter) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && counter > 0 && block->targeting.current.GetInstance() != nullptr;
}

// The counter attack of an entry: its melee attack (1-based in the enemy's
// melee list; none when the list has no such entry) against the target.
bool RequestCounter(Instance* instance, int32_t counter) {
    const auto* list =
        ENEMY_FindComponentAs<EnemyAttackList>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotMeleeAttacks);
    const EnemyAttackDef* attack = nullptr;
    // Counter 1 is entries[0]. The unsigned compare turns a negative number into a huge one and
    // rejects it, but 0 would index below the array, so callers must pass a non-zero value.
    if (list != nullptr && static_cast<uint32_t>(counter) <= list->count && !list->entries.IsNull())
        attack = list->entries.Get()[counter - 1].Get();
    EnemyAttackSwitchData payload;
    payload.definition = attack;
    // When no attack was found the request still goes out, with a null definition.
    return ENEMY_RequestAttackByName(instance, "MeleeAttack", payload, EnemyStateMachine::kReplace);
}

}  // namespace

bool ENEMY_IsInNap(const Instance* instance) { return ENEMY_IsInState(instance, "Nap"); }

bool ENEMY_IsInMeleeAttackState(const Instance* instance) {
    return ENEMY_IsInState(instance, "MeleeStart") || ENEMY_IsInState(instance, "MeleeWindup") ||
           ENEMY_IsInState(instance, "MeleeAttack");
}

// Picks the record by precedence: the nap record while napping, then the running melee attack's
// own, then the one the query selects, then the alternate in reaction mode 1, and last the
// component's record itself. The melee record can be found even when the component set holds no
// hit reactions.
const EnemyHitReactionDef* ENEMY_GetHitReactionData(const Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    const auto* record = ENEMY_FindComponentAs<EnemyHitReactionDef>(ENEMY_GetCurrentComponentSet(instance),
                                                                   kEnemySlotHitReactions);
    const EnemyHitReactionDef* found = nullptr;
    if (record != nullptr && INSTANCE_Query(const_cast<Instance*>(instance), kQueryReactionRecord) != 0)
        found = record->queryRecord.Get();
    // This returns at once, so a nap record is not replaced by the melee lookup further down.
    if (record != nullptr && ENEMY_IsInNap(instance) && !record->napRecord.IsNull()) return record->napRecord.Get();
    if (found == nullptr && record != nullptr && block->reactionMode == 1) found = record->alternateRecord.Get();
    if (const EnemyAttackDef* melee = RunningMeleeDefinition(instance))
        if (!melee->reactionRecord.IsNull()) found = melee->reactionRecord.Get();
    return found != nullptr ? found : record;
}

void ENEMY_ChooseHitReaction(HitReactionChoice& out, const EnemyHitRecord& hit, uint8_t hitKey,
                             const qel::Vector3& direction, const EnemyHitReactionDef* reaction, Instance* instance,
                             int32_t) {
    out = HitReactionChoice{};
    const float yaw = instance->rotation.z;
    // The enemy's frame: side along its (1, 0, 0), forward along (0, -1, 0).
    const float side = std::cos(yaw) * direction.x + std::sin(yaw) * direction.y;
    // With yaw 0 the direction (0, -1, 0) gives forward 1 and side 0. HitEnter passes the push
    // reversed, so a positive forward means the blow came from the front.
    const float forward = std::sin(yaw) * direction.x - std::cos(yaw) * direction.y;
    out.entryResult = ENEMY_SelectHitReactionEntry(out.entry, hit, reaction, instance);
    if (out.entry != nullptr) {
        const EnemyHitReactionEntry& e = *out.entry;
        // Items refine the entry for one hit key, and key 0 skips them. Items sharing the key are
        // tried in order until one yields an animation; if none does, the entry's own four are
        // used.
        if (hitKey > 0 && !e.items.IsNull())
            for (uint32_t i = 0; i < e.itemCount && out.anim == nullptr; ++i) {
                const EnemyHitReactionItem& item = e.items.Get()[i];
                if (item.key != hitKey) continue;
                ChooseDirectional(out, item.front, item.back, item.sideA, item.sideB, (item.flags & 1) != 0, side,
                                  forward);
                const bool allowed = (forward >= 0.0f && item.frontAllowed) || (forward < 0.0f && item.backAllowed);
                // The item's permission for the half that was struck replaces the interrupt value
                // ChooseDirectional just set: allowed gives 0, not allowed gives 1.
                out.interrupt = allowed ? 0 : 1;
            }
        if (out.anim == nullptr)
            ChooseDirectional(out, e.front, e.back, e.sideA, e.sideB, (e.flags & kHitReactionKeepsInterrupt) != 0,
                              side, forward);
    }
    if (out.anim == nullptr && reaction != nullptr) {
        out.anim = forward >= 0.0f ? Valid(reaction->fallbackFront) : Valid(reaction->fallbackBack);
        out.direction = forward >= 0.0f ? 1 : 5;
        // HitEnter reads a non-zero entryResult as a knockdown, so clearing it keeps a fallback
        // animation from knocking the enemy down.
        out.entryResult = 0;
    }
}

namespace enemy_hit {

// ---- Hit ----

void HitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* switchInfo) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyHitData>(instance, layer);
    const auto* payload = Payload<EnemyHitSwitchData>(switchInfo);
    if (block == nullptr || data == nullptr) return;
    *data = EnemyHitData{};
    // With nothing to react to, the state is marked ended here and the next HitUpdate closes it.
    if (payload == nullptr) {
        data->ended = 1;
        block->jumpFlag = 1;
        ClearAttackWords(*block);
        return;
    }
    const HitInfo& hit = payload->hitInfo;
    data->reactionRecord = payload->reactionRecord;
    data->hitType = hit.hitType;
    data->filterKey = hit.filterKey;
    data->pushDirection = hit.GetPushDirection(instance);
    // The push leads away from the blow, so its reverse points to where the blow came from.
    const qel::Vector3 reversed = Scaled(data->pushDirection, -1.0f);
    HitReactionChoice choice;
    ENEMY_ChooseHitReaction(choice, hit.record, hit.reactionKey, reversed, data->reactionRecord, instance,
                            hit.reactionKey);
    data->entry = choice.entry;
    // The timers are set before the animation is looked at, so a reaction that has none still
    // starts its cooldown.
    ENEMY_SetReactionTimers(instance, data->hitType, ReactionDuration(data->reactionRecord, data->entry));
    if (choice.anim != nullptr) {
        ENEMY_PlayAnimation(instance, *choice.anim, 0, true, nullptr, -1.0f, 1.0f, false);
        data->interruptible = choice.interrupt;
        // Only a reaction that has an animation can knock down. The state's own word steers
        // HitUpdate and the priorities; the block's flag lasts until HitExit.
        if (choice.entryResult != 0) {
            data->knockedDown = 1;
            block->flags.Set(kEnemyFlagKnockedDown);
        }
    } else {
        // Without an animation the state closes on the next update, and the push below is skipped
        // as well.
        data->ended = 1;
    }
    const EnemyHitReactionEntry* entry = data->entry;
    // Struck from behind (5), the enemy faces along the push and keeps its back to the blow; for
    // any other direction it turns towards the blow. A knocked-down enemy keeps its heading.
    if (!data->knockedDown && entry != nullptr && (entry->flags & kHitReactionTurnsToFace))
        Face(instance, choice.direction == 5 ? data->pushDirection : reversed);
    data->counterTarget = entry != nullptr ? entry->counterAttack : 0;
    if (!data->ended) {
        float d = static_cast<float>(hit.pushDistance);
        float t = static_cast<float>(hit.pushTime);
        // The hit's own pair counts only when both values are above 0: distance 40 with time 0
        // takes both from the entry. The two sources are never mixed.
        if (!(d > 0.0f && t > 0.0f)) {
            d = entry != nullptr ? entry->pushDistance : 0.0f;
            t = entry != nullptr ? entry->pushTime : 0.0f;
        }
        if (ENEMY_StartPush(instance, data->pushDirection, d, t)) {
            data->pushEndTime = Now();
            data->pushEndTime.Add(static_cast<uint32_t>(std::lround(t)));
            const float length = std::sqrt(data->pushDirection.x * data->pushDirection.x +
                                           data->pushDirection.y * data->pushDirection.y +
                                           data->pushDirection.z * data->pushDirection.z);
            // From here on the field holds the mean velocity of the push: distance 50 in time 10
            // gives a vector of length 5. The division is sound because ENEMY_StartPush refuses a
            // direction without a horizontal length.
            data->pushDirection = Scaled(data->pushDirection, d / t / length);
        }
    }
    if (entry == nullptr || (entry->flags & kHitReactionJumpFlag)) block->jumpFlag = 1;
    ClearAttackWords(*block);
}

void HitUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyHitData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The slide is stepped even after the reaction has ended. The stop test comes before the step,
    // so a deceleration that has taken the speed past zero does not go on to drag the enemy
    // backwards.
    if (Now().Less(data->pushEndTime)) {
        ENEMY_StopDecelerationAt(instance, 0.0f, 0.0f, 0.0f);
        ENEMY_BallisticStep(instance, block->stateMachine.updateInterval, kPushGravity);
    }
    if (!data->ended) return;
    ENEMY_MarkStateLayerDone(instance, layer);
    // The filter is consulted as the reaction closes, not when the hit lands, and it may raise the
    // enemy's filtered flag.
    if (const EnemyHitFilter* filter = ENEMY_GetHitFilterList(instance))
        ENEMY_MatchHitFilter(instance, data->filterKey, filter);
    // A knocked-down enemy leaves through a state of its own: regeneration or "LandDeath" without
    // health, "Getup" with it. The return keeps an enemy on the ground from reaching the panic
    // below.
    if (data->knockedDown) {
        if (!Alive(instance)) {
            if (ENEMY_CanRegenerate(instance, block->lastHit.damageType, 0))
                ENEMY_RequestStateByName(instance, "RegenerateDeath", EnemyStateMachine::kReplace);
            else
                ENEMY_RequestStateByName(instance, "LandDeath", EnemyStateMachine::kReplace);
        } else {
            EnemyGetupSwitchData getup;
            getup.variant = data->interruptible;
            getup.fromLanding = 1;
            ENEMY_RequestGetup(instance, layer, "Getup", getup, EnemyStateMachine::kReplace);
        }
        return;
    }
    Instance* threat = block->panicThreat.Get();
    if (Now().GreaterOrEqual(block->panicWaitTime) && threat != nullptr && block->panicReactionData != nullptr) {
        // The panic flees at right angles to the heading from the threat.
        const qel::Vector3 away(instance->position.x - threat->position.x, instance->position.y - threat->position.y,
                                0.0f, 0.0f);
        ENEMY_TryPanicReaction(instance, threat, block->panicReactionData, qel::Vector3ToYaw(away), kPanicRange);
        // The threat is forgotten after one attempt, whether or not a panic began, so a later
        // update does not try it again.
        block->panicThreat = qel::InstanceHandle{};
        block->panicReactionData = nullptr;
    }
}

bool HitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    auto* data = LayerData<EnemyHitData>(instance, layer);
    if (data == nullptr) return false;
    switch (message.id) {
    case 21:
    case 141:
        // The counter is marked first: it is what lets "MeleeAttack" past
        // the reaction's priority.
        if (CounterPossible(instance, data->counterTarget)) {
            data->counterRequested = 1;
            RequestCounter(instance, data->counterTarget);
        } else {
            // No counter can be struck, so this lets the next HitUpdate finish the state.
            data->ended = 1;
        }
        return true;
    // This message asks only whether the entry names a counter, not whether there is a target, and
    // it does not end the reaction. It counts as handled either way.
    case 515:
        if (data->counterTarget != 0) {
            data->counterRequested = 1;
            RequestCounter(instance, data->counterTarget);
        }
        return true;
    default: return false;
    }
}

void HitExit(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyHitData>(instance, layer);
    if (block == nullptr) return;
    block->jumpFlag = 0;
    // Nothing here asks whether the reaction ran to its end, so the follow-up event is also sent
    // for one cut short. The knocked-down flag is cleared afterwards, so it is still raised during
    // the event.
    if (data != nullptr && data->entry != nullptr && (data->entry->flags & kHitReactionFollowUp))
        ENEMY_CallComponentSetEvent(instance, static_cast<uint32_t>(data->entry->followUpEvent));
    block->flags.Clear(kEnemyFlagKnockedDown);
}

int32_t HitRequestPriority(Instance* instance, int32_t layer, const EnemyState* requested) {
    const auto* data = LayerData<EnemyHitData>(instance, layer);
    const int32_t own = EnemyState::GetPriority(requested);
    if (data == nullptr) return own;
    // A living enemy that has asked for its counter gives these two states 5 and all others -1. A
    // dead one skips this rule, so its death states are still weighed below.
    if (Alive(instance) && data->counterRequested) return OneOf(requested, {"MeleeAttack", "Vaulted"}) ? 5 : -1;
    if (!data->knockedDown || Named(requested, "HostAnimation") || ENEMY_IsRegenerateState(requested)) return own;
    // While the enemy is down, only falling, rising and dying get through: "Getup" gives 5, a
    // second "Hit" gives -1. HitUpdate's own requests for "Getup" and "LandDeath" depend on their
    // names being in this list.
    return OneOf(requested, {"Fall", "Getup", "LandDeath", "DrownDeath", "Death", "DeferredInstantDie"}) ? 5 : -1;
}

bool HitQuery(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) {
    // A standing hit reaction says the enemy may be reached by the two
    // melee queries unless it lies on the ground; the answer counts.
    if (queryId != 351 && queryId != 352) return false;
    const auto* data = LayerData<EnemyHitData>(instance, layer);
    // Missing layer data counts as standing and answers 1. `out` may be null when the caller only
    // wants to know that the query is answered.
    if (out != nullptr) *out = data != nullptr && data->knockedDown ? 0u : 1u;
    return true;
}

// ---- MoveHit ----

void MoveHitEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* switchInfo) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyMoveHitData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    *data = EnemyMoveHitData{};
    // Slot -1 means that no animation is held, and an end time of now means that no push is
    // running. Both have to be set before the early return for a missing payload, since update and
    // exit read them.
    data->slot = -1;
    data->pushEndTime = Now();
    const auto* payload = Payload<EnemyMoveHitSwitchData>(switchInfo);
    if (payload == nullptr) {
        block->animDriver.flags |= kMovingHitBit;
        return;
    }
    data->reactionRecord = payload->reactionRecord;
    data->hitType = payload->hitType;
    if (data->reactionRecord != nullptr) {
        const EnemyHitReactionEntry* entry = nullptr;
        ENEMY_SelectHitReactionEntry(entry, payload->hitInfo.record, data->reactionRecord, instance);
        // The entry can still be null here; the duration then comes from the record's default, and
        // the animation choice below returns null.
        ENEMY_SetReactionTimers(instance, data->hitType, ReactionDuration(data->reactionRecord, entry));
        int32_t slot = 1;
        const AnimRef* anim = ENEMY_ChooseDirectionalHitAnim(instance, entry, payload->hitDirection, slot);
        data->anim = anim;
        if (anim != nullptr && slot > 0) {
            data->slot = slot;
            ENEMY_PlayAnimation(instance, *anim, slot, true, nullptr, -1.0f, 1.0f, false);
        } else {
            // With nothing to play, the slot stays -1, so MoveHitUpdate watches no animation and
            // MoveHitExit releases no slot.
            data->reactionRecord = nullptr;
            data->anim = nullptr;
        }
        if (entry != nullptr && (entry->flags & kHitReactionJumpFlag)) block->jumpFlag = 1;
    }
    const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance);
    const bool lying = ENEMY_IsInState(instance, "Land") ||
                       OneOf(block->stateMachine.current[0], {"Getup", "CrouchToStand", "StandToCrouch", "Fall",
                                                              "FallDead"});
    // Only an enemy with linked object data slides or turns here, and not while it is lying,
    // changing stance or falling.
    if (linked && !lying) {
        const HitInfo& hit = payload->hitInfo;
        qel::Vector3 direction = hit.GetPushDirection(instance);
        const float d = static_cast<float>(hit.pushDistance);
        const float t = static_cast<float>(hit.pushTime);
        if (ENEMY_StartPush(instance, direction, d, t)) {
            data->pushEndTime.Add(static_cast<uint32_t>(hit.pushTime));
            data->pushRunning = 1;
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                           direction.z * direction.z);
            data->pushDirection = Scaled(direction, d / t / length);
            // Grounding flag 0x10 goes up as the push starts, and MoveHitUpdate drops it after the
            // slide; the grounding is reset at both changes.
            block->grounding.flags |= 0x10;
            block->grounding.Reset();
        }
        for (int32_t i = 0; i < linked.ReactionCount(); ++i) {
            const EnemyLinkedReaction& r = linked.Reactions()[i];
            // The turn towards the blow depends on the linked reactions for this hit type, not on
            // whether a push was started.
            if (r.hitType == data->hitType && r.turn) Face(instance, Scaled(direction, -1.0f));
        }
    }
    block->animDriver.flags |= kMovingHitBit;
}

void MoveHitUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyMoveHitData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The return puts off the animation test below, so an animation shorter than the push does not
    // finish the layer while the enemy is still sliding.
    if (Now().Less(data->pushEndTime)) {
        ENEMY_StopDecelerationAt(instance, 0.0f, 0.0f, 0.0f);
        ENEMY_BallisticStep(instance, block->stateMachine.updateInterval, kPushGravity);
        return;
    }
    // Clearing pushRunning makes this run once, on the first update after the push.
    if (data->pushRunning) {
        block->grounding.flags &= ~0x10u;
        block->grounding.Reset();
        data->pushRunning = 0;
        data->pushEndTime = Now();
    }
    if (data->anim == nullptr || data->slot < 0) return;
    const EnemyAnimDriver::Processor& slot = block->animDriver.processors[data->slot];
    // The animation counts as held while it is current or still pending. Without the pending test
    // the reaction could finish before its animation had started. Kind and id both have to match,
    // so a different animation taking over the slot ends the state.
    const bool holds = (slot.current.kind == data->anim->kind && slot.current.animation == data->anim->id) ||
                       (slot.pending.kind == data->anim->kind && slot.pending.animation == data->anim->id);
    if (!holds) FinishLayer(instance, layer);
}

bool MoveHitHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    // These three ids finish the layer at once, even during a push; any other id is reported as
    // not handled.
    if (message.id != 140 && message.id != 142 && message.id != 513) return false;
    FinishLayer(instance, layer);
    return true;
}

void MoveHitExit(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyMoveHitData>(instance, layer);
    if (block == nullptr) return;
    // The test leaves out the -1 of a reaction that played nothing, which would otherwise address
    // a bit below the first release bit.
    if (data != nullptr && data->slot > 0) block->animDriver.Set(EnemyAnimDriver::kReleaseShift + data->slot);
    block->animDriver.flags &= ~kMovingHitBit;
    // The key looked up here is the hit type, with 0 standing in when the layer data is gone.
    if (const EnemyHitFilter* filter = ENEMY_GetHitFilterList(instance))
        ENEMY_MatchHitFilter(instance, data != nullptr ? data->hitType : 0, filter);
    block->jumpFlag = 0;
}

bool MoveHitCanRunOnLayer(Instance* instance, int32_t layer) {
    if (layer != 1) return false;
    // A full Hit or a Death takes precedence over this overlay, so it is refused while either
    // runs.
    return !ENEMY_IsInState(instance, "Hit") && !ENEMY_IsInState(instance, "Death");
}

bool MoveHitAllowsLayerChange(Instance* instance, int32_t layer) {
    if (layer != 1) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // An empty layer 0 permits the change without the name tests, and so does an enemy without a
    // data block.
    return block == nullptr || block->stateMachine.current[0] == nullptr || MoveHitCanRunOnLayer(instance, 1);
}

// ---- Stunned ----

void StunnedEnter(Instance* instance, int32_t) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyHitReactionDef* record = ENEMY_GetHitReactionData(instance);
    // Without a reaction record the stun keeps the end time it already had.
    if (block == nullptr || record == nullptr) return;
    if (record->stunAnim.IsSet()) ENEMY_PlayAnimation(instance, record->stunAnim, 0, true, nullptr, -1.0f, 1.0f, false);
    // The stun is rescaled from what is left of it on entry: 4 left at 50 percent becomes 2 from
    // now. Entering the state again would scale the remainder once more.
    const float remaining = block->combat.stun.end.Subtract(Now());
    const float scaled = remaining * record->stunPercent / 100.0f;
    // The present source is handed back in, so StunnedUpdate can go on turning towards it. A
    // product that is not finite becomes a duration of 0.
    block->combat.SetStun(block->combat.stun.source.Get(), Now(), std::isfinite(scaled) ? scaled : 0.0f);
}

void StunnedUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Turning needs a source that still exists; the clock below runs without one.
    if (const Instance* source = block->combat.stun.source.Get()) {
        const EnemyHitReactionDef* record = ENEMY_GetHitReactionData(instance);
        const float rate = record != nullptr ? record->stunTurnRate : kDefaultStunTurnRate;
        const qel::Vector3 to(source->position.x - instance->position.x, source->position.y - instance->position.y,
                              source->position.z - instance->position.z, 0.0f);
        ENEMY_TurnTowards(instance, to, rate, 0.0f);
    }
    if (Now().GreaterOrEqual(block->combat.stun.end)) {
        // The layer is marked done before the behaviour context is notified, so whatever it does
        // in response comes after the state has been closed.
        ENEMY_MarkStateLayerDone(instance, layer);
        block->behaviorContext.NotifyStateEnded(instance, true);
    }
}

}  // namespace enemy_hit
