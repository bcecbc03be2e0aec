/*
 * Applies hits to an enemy's health or stun meter, then decides whether an enemy with no health
 * left dies or collapses and rises again. ENEMY_ApplyDamage settles the stun meter, deals the hit
 * and hands over to ENEMY_ProcessDeath, which requests either Death or RegenerateDeath. DeathEnter
 * heals the enemy and sets an end time, DeathUpdate requests Regenerate once that time is reached,
 * and RiseHandleMessage ends the rise. The variant and the landing mark travel between the states
 * in an EnemyGetupSwitchData payload, while kInstanceFlag2Regenerating is set by both enter
 * functions and cleared by both exits.
 */
#include "ai/state/enemy_regenerate.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_state_tests.h"
#include "ai/enemy_stun_meter.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_death_support.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "data/stream/script_unit_manager.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/value_packets.h"
#include "objects/family/projectile_hit.h"

namespace {

constexpr int32_t kEventRegenerateDeath = 33;
constexpr int32_t kEventRegenerated = 34;

// The amount as an integer, as ENEMY_DealDamage takes it: truncated inside
// the int32 range; nothing for an amount that is not a number.
int32_t DamageAmount(float amount) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(amount)) return 0;
    // As a float this limit rounds to 2147483648, so >= catches each amount the cast could not
    // hold. Inside the range 12.9 becomes 12 and -3.7 becomes -3.
    if (amount >= 2147483647.0f) return INT32_MAX;
    if (amount <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(amount);
}

// The cast is unchecked, so T must be the type the layer's state really stores. The result can be
// null, and callers test it before use.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Copies no more than the target holds: a shorter payload leaves the remaining fields at their
// initial values, a longer one is cut, and a missing one gives the initial values throughout.
EnemyGetupSwitchData GetupPayload(const EnemyStateSwitchRequest* payload) {
    EnemyGetupSwitchData out{};
    if (payload != nullptr && payload->data != nullptr && payload->size > 0)
        std::memcpy(&out, payload->data, payload->size < sizeof out ? payload->size : sizeof out);
    return out;
}

bool Matches(const EnemyRegenerationEntry* entries, int32_t count, int32_t damageType, int32_t mode) {
    for (int32_t i = 0; entries != nullptr && i < count; ++i) {
        const EnemyRegenerationEntry& e = entries[i];
        // An entry with damage type 0 accepts any type, and only bit 0 of flags and mode is
        // compared. An entry {type 0, flags 1} matches type 8 in mode 1 but not in mode 0.
        if ((e.damageType == 0 || e.damageType == damageType) && (e.flags & 1) == (mode & 1)) return true;
    }
    return false;
}

// Folds an unset animation into null, so the play helpers need a single test. The result points at
// the argument, which must outlive its use.
const AnimRef* Valid(const AnimRef* a) { return a != nullptr && a->IsSet() ? a : nullptr; }

// A 285 message that carries a damage the enemy may regenerate from: its
// damage type and mode byte.
bool RegenerableDamage(Instance* instance, const EnemyMessage& message) {
    if (message.id != 285 || message.data == 0) return false;
    const auto* damage = reinterpret_cast<const DamageMessageData*>(message.data);
    // The mode is reduced to 0 or 1 here, matching the flushStun value ENEMY_ApplyDamage passes to
    // the death check.
    return ENEMY_CanRegenerate(instance, damage->value, damage->bytes[0] != 0 ? 1 : 0);
}

void PlayUnlessCurrent(Instance* instance, const AnimRef* anim) {
    if (anim != nullptr && !ENEMY_IsCurrentAnim(instance, *anim)) ENEMY_PlayAnimation(instance, *anim);
}

void PlayUnlessPlaying(Instance* instance, const AnimRef* anim) {
    if (anim != nullptr && !ENEMY_IsAnimPlayingInSlot(instance, *anim, 0)) ENEMY_PlayAnimation(instance, *anim);
}

}  // namespace

// ---- the stun meter ----

void EnemyStunMeter::Reduce(float amount) {
    // The meter stops at the floor from the stun data, or at 0 without any. A value of 30 reduced
    // by 50 with a floor of 10 ends at 10; a negative amount raises the meter, with no upper limit
    // applied here.
    const EnemyStunComponent* stun = ENEMY_GetStunData(owner);
    const float floor = stun != nullptr ? stun->meterFloor : 0.0f;
    value = std::fmax(value - amount, floor);
}

// Deals the stored damage as type 0 with the owner as its own source, then applies the stored
// reduction. Without a health component the damage is dropped, yet the reduction still counts and
// both stores are emptied. The owner must be set beforehand, as ENEMY_ApplyDamage does.
void EnemyStunMeter::Flush() {
    if (owner != nullptr && owner->health != nullptr) {
        qel::DamageInfo damage;
        damage.amount = DamageAmount(pendingDamage);
        damage.damageType = 0;
        damage.source = owner;
        owner->health->TakeDamage(damage, nullptr);
    }
    Reduce(pendingReduction);
    pendingDamage = 0.0f;
    pendingReduction = 0.0f;
}

// ---- damage and the death check ----

void ENEMY_ApplyDamage(Instance* instance, const qel::Vector3& direction, float amount, bool flushStun,
                       int32_t damageType, int32_t flags, Instance* source) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // This return comes before the flush, so an invulnerable enemy keeps its pending stun amounts
    // for a later hit.
    if (block == nullptr || block->flags.Test(kEnemyFlagInvulnerable)) return;
    EnemyStunMeter& meter = block->stunMeter;
    meter.owner = instance;
    if (flushStun) {
        if (const EnemyStunComponent* stun = ENEMY_GetStunData(instance)) {
            const EnemyStunEntry* entries = stun->Entries();
            for (int32_t i = 0; i < stun->entryCount; ++i) {
                // One entry with flushes equal to 1 is enough, and the break keeps the flush from
                // running twice. If there is none, the pending amounts are discarded below without
                // being dealt.
                if (entries[i].flushes != 1) continue;
                block->stunFlush = 0;
                meter.Flush();
                break;
            }
        }
        meter.pendingDamage = 0.0f;
        meter.pendingReduction = 0.0f;
        if (ENEMY_GetData(instance) != block) return;
    }
    // Stun damage moves the meter and nothing else: health stays as it is and the death check is
    // skipped even when its flag bit is set.
    if (damageType == kEnemyStunDamageType) {
        meter.Reduce(amount);
        // The stun reaction belongs to the reaction states, which are not
        // built; the meter alone moves.
        (void)(flags & kEnemyDamageStunReaction);
        return;
    }
    if (instance->health == nullptr) return;
    qel::DamageInfo damage;
    damage.amount = DamageAmount(amount);
    damage.damageType = damageType;
    damage.source = source;
    instance->health->TakeDamage(damage, nullptr);
    // The death check goes on only if the enemy still has the data block this call started with,
    // since taking damage can run callbacks.
    if (ENEMY_GetData(instance) != block) return;
    // Types 13 and 8 give variant 1, which ends up as the impulse of a Death payload. The
    // regenerating path does not use it.
    const int32_t variant = damageType == 13 || damageType == 8 ? 1 : 0;
    // flushStun doubles as the regenerate mode, so a flushing hit matches only regeneration
    // entries whose flag bit 0 is set.
    if (flags & kEnemyDamageDeathCheck)
        ENEMY_ProcessDeath(instance, direction, variant, damageType, flushStun ? 1 : 0, 0, 0, source);
}

bool ENEMY_CanRegenerate(const Instance* instance, int32_t damageType, int32_t mode) {
    const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
    if (death == nullptr) return false;
    // The enemy's own death data must name at least one of the two animations, even when the
    // matching entry comes from the linked object. The linked entries are tried first, and a match
    // in either list is enough.
    if (!death->regenerateDeathAnim.IsSet() && !death->regenerateAnim.IsSet()) return false;
    if (const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance))
        if (Matches(linked.Regenerations(), linked.RegenerationCount(), damageType, mode)) return true;
    return Matches(death->regenerations.Get(), death->regenerationCount, damageType, mode);
}

bool ENEMY_ProcessDeath(Instance* instance, const qel::Vector3& direction, int32_t variant, int32_t damageType,
                        int32_t regenerateMode, int32_t a, int32_t, Instance* source) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || block->flags.Test(kEnemyFlagSpawning)) return false;
    // Without a health component nothing is dead: the callers' hits reach
    // enemies that take no damage too.
    if (instance->health == nullptr || instance->health->m_health > 0) return false;
    if (!ENEMY_CanRegenerate(instance, damageType, regenerateMode)) {
        // The health is gone already: the death request alone, without the
        // kill record ENEMY_Kill would add (its damage callbacks would run
        // this check again).
        EnemyDeathSwitchData payload;
        // The payload holds the reverse of the hit direction: a hit along (1, 0, 0) is stored as
        // (-1, 0, 0) with w at 0.
        payload.direction = qel::Vector3(-direction.x, -direction.y, -direction.z, 0.0f);
        payload.extra = a;
        payload.impulse = static_cast<uint8_t>(variant);
        payload.deathKind = ENEMY_ChooseDeathKind(instance, false, 0);
        payload.allowed = 1;
        payload.killer.Set(source);
        return ENEMY_RequestDeath(instance, "Death", payload, 0);
    }
    // The event goes out before the Land test and the request, so script units are told even when
    // this function then returns false.
    VQScriptUnitManager::NotifyUnitsOfObject(kEventRegenerateDeath);
    if (ENEMY_IsInState(instance, "Land")) return false;
    return ENEMY_RequestRegenerateDeath(instance, 0, 0);
}

bool ENEMY_RequestGetupPayloadState(Instance* instance, const char* state, const EnemyGetupSwitchData& payload,
                                    int32_t priority) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, state, &request, priority);
}

bool ENEMY_RequestRegenerateDeath(Instance* instance, int32_t variant, int32_t fromLanding) {
    // Refusing while the enemy already regenerates keeps a second request from entering DeathEnter
    // again, which would heal once more and restart the timer.
    if (ENEMY_GetData(instance) == nullptr || ENEMY_IsRegenerating(instance)) return false;
    EnemyGetupSwitchData payload;
    payload.variant = static_cast<uint8_t>(variant);
    payload.fromLanding = static_cast<uint8_t>(fromLanding);
    return ENEMY_RequestGetupPayloadState(instance, "RegenerateDeath", payload, 0);
}

namespace enemy_regenerate {

// ---- RegenerateDeath ----

void DeathEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyRegenerateData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Stays 0 for as long as the collapse state lasts; DeathExit sets it to 1.
    block->regenerationFinished = 0;
    if (qel::HealthComponent* health = instance->health) {
        // Healing comes on entry, not at the rise. ENEMY_ProcessDeath ignores enemies with health
        // above 0, so hits on the lying body start no new death until that health is used up too.
        health->Heal(health->m_maximum);
        NetworkManagerPC* net = GetNetworkManager();
        // The local heal happens regardless; the packet needs both a local controller, for its
        // network id, and a network manager.
        if (instance->localController != nullptr && net != nullptr)
            net->BroadcastPacket(HealPacket(instance->localController->networkId, health->m_maximum));
    }
    const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
    // Without death data the end stays at the current time, so the first update already asks for
    // the rise. Entered at time 100 with a regenerateTime of 5, the state waits until 105.
    data->end = g_enemyTime;
    if (death != nullptr) data->end.Add(death->regenerateTime);
    const EnemyGetupSwitchData request = GetupPayload(payload);
    data->variant = request.variant;
    data->fromLanding = request.fromLanding;
    AnimRef anim = death != nullptr ? death->regenerateDeathAnim : AnimRef{0, kAnimRefNone};
    if (const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance)) {
        // Outside a landing the linked object only replaces the variant, which DeathUpdate later
        // passes on to Regenerate. After a landing the requested variant stands and picks one of
        // two linked animations, with the enemy's own as fallback when that one is unset.
        if (data->fromLanding == 0) {
            data->variant = linked.Byte(EnemyLinkedObjectData::kVariantOverride);
        } else {
            const AnimRef over = linked.Anim(data->variant == 1 ? EnemyLinkedObjectData::kRegenerateDeathAnim1
                                                                : EnemyLinkedObjectData::kRegenerateDeathAnim0);
            if (over.IsSet()) anim = over;
        }
    }
    PlayUnlessCurrent(instance, Valid(&anim));
    // The lying shape holds until RiseEnter puts the rising one in its place or an exit function
    // restores the default.
    if (death != nullptr)
        if (const EnemyProxyData* proxy = death->lyingProxy.Get()) ENEMY_ApplyProxyShape(instance, proxy, false);
    instance->flags2 |= kInstanceFlag2Regenerating;
    ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(instance);
}

void DeathUpdate(Instance* instance, int32_t layer) {
    auto* data = LayerData<EnemyRegenerateData>(instance, layer);
    // An enemy time equal to the end counts as finished. Nothing records that the request was
    // made, so it is repeated on later updates until the state is left.
    if (data == nullptr || g_enemyTime < data->end) return;
    EnemyGetupSwitchData payload;
    payload.variant = data->variant;
    payload.fromLanding = 1;
    ENEMY_RequestGetupPayloadState(instance, "Regenerate", payload, 0);
}

bool DeathHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    // For a collapse that did not start from a landing, this is where the linked object's
    // animation takes over from the one DeathEnter chose. The message is still returned as
    // unhandled.
    if ((message.id == 21 || message.id == 141) && message.data == 0) {
        auto* data = LayerData<EnemyRegenerateData>(instance, layer);
        if (data != nullptr && data->fromLanding == 0)
            if (const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance)) {
                const AnimRef anim = linked.Anim(EnemyLinkedObjectData::kRegenerateDeathAnim0);
                PlayUnlessPlaying(instance, Valid(&anim));
            }
        return false;
    }
    return RegenerableDamage(instance, message);
}

// Returns false and leaves out untouched for other ids. A null out is allowed and merely confirms
// that the query is known.
bool DeathQuery(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) {
    if (queryId != kEnemyQueryRegenerating && queryId != kEnemyQueryRegenerateLeft &&
        queryId != kEnemyQueryRegenerateTime)
        return false;
    uint32_t answer = 0;
    const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
    const auto* data = LayerData<EnemyRegenerateData>(instance, layer);
    if (queryId == kEnemyQueryRegenerating) {
        answer = 1;
    } else if (queryId == kEnemyQueryRegenerateLeft) {
        // The comparison with the end time keeps the difference positive before it becomes
        // unsigned; once the time is up the answer is 0.
        if (death != nullptr && death->regenerateTime > 0.0f && data != nullptr && g_enemyTime < data->end)
            answer = static_cast<uint32_t>(data->end.Subtract(g_enemyTime));
    } else if (death != nullptr && death->regenerateTime > 0.0f) {
        // Limits the value before the cast, which is undefined above the uint32 range. A
        // regenerateTime of 7.9 is answered as 7.
        answer = death->regenerateTime >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(death->regenerateTime);
    }
    if (out != nullptr) *out = answer;
    return true;
}

void DeathExit(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr) block->regenerationFinished = 1;
    ENEMY_ApplyDefaultProxyShape(instance);
    // Event 34 marks the end of the lying phase, not of the rise: RiseExit sends no event.
    VQScriptUnitManager::NotifyUnitsOfObject(kEventRegenerated);
    // RiseEnter sets the flag again, so it covers the rise as well.
    instance->flags2 &= ~kInstanceFlag2Regenerating;
}

// ---- Regenerate ----

void RiseEnter(Instance* instance, const EnemyStateSwitchRequest* payload) {
    const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
    const AnimRef* own = death != nullptr ? Valid(&death->regenerateAnim) : nullptr;
    const EnemyGetupSwitchData request = GetupPayload(payload);
    const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance);
    // The linked object's rise animation is considered only for variant 1. Any other variant, or
    // no linked object, uses the enemy's own regenerateAnim.
    if (linked && request.variant == 1) {
        const AnimRef over = linked.Anim(EnemyLinkedObjectData::kRegenerateAnim);
        if (Valid(&over) != nullptr && !ENEMY_IsAnimPlayingInSlot(instance, over, 0)) ENEMY_PlayAnimation(instance, over);
        else PlayUnlessPlaying(instance, own);
    } else {
        PlayUnlessCurrent(instance, own);
    }
    if (death != nullptr)
        if (const EnemyProxyData* proxy = death->risingProxy.Get()) ENEMY_ApplyProxyShape(instance, proxy, false);
    instance->flags2 |= kInstanceFlag2Regenerating;
}

bool RiseHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    // The rise has no timer of its own: message 21 without data marks the layer done, stops it and
    // reports success.
    if (message.id == 21 && message.data == 0) {
        ENEMY_MarkStateLayerDone(instance, layer);
        ENEMY_RequestLayerStop(instance, layer);
        ENEMY_ReportStateResult(instance, true);
        return true;
    }
    return RegenerableDamage(instance, message);
}

bool RiseQuery(uint32_t* out, int32_t queryId) {
    // Unlike DeathQuery, this writes 0 to out for ids it does not answer, so the caller has to go
    // by the return value. The time queries 397 and 398 are not answered during the rise.
    if (out != nullptr) *out = queryId == kEnemyQueryRegenerating ? 1 : 0;
    return queryId == kEnemyQueryRegenerating;
}

void RiseExit(Instance* instance) {
    ENEMY_ApplyDefaultProxyShape(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
    // The set the data names by its place in the set array, forced current.
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    // regenerateSet is an index, so it is checked against the set count, and a negative one
    // selects nothing. With 3 sets, 0 to 2 are accepted. The selector is then given the key of
    // that set, not the index.
    if (block != nullptr && death != nullptr && data != nullptr && death->regenerateSet >= 0 &&
        death->regenerateSet < data->setCount)
        if (const EnemyComponentSet* set = data->sets.Get()[death->regenerateSet].Get())
            block->selector.SelectByKey(instance, static_cast<int32_t>(set->key), true);
    instance->flags2 &= ~kInstanceFlag2Regenerating;
}

}  // namespace enemy_regenerate
