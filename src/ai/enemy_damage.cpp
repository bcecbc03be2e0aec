/*
 * Handles a hit on an enemy in two stages and carries out outright kills. ENEMY_DamageCallback
 * rewrites the damage record, cancelling or scaling its amount; ENEMY_PostDamageCallback turns a
 * record into the hit reaction, the reward, the threat and the death notice. ENEMY_Kill takes the
 * health with a kill record and then requests the death state. The enemy's data block is the
 * shared state, and calls made on the way can take it away, so the last two fetch it again and
 * compare before they go on.
 */
#include "ai/enemy_damage.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_hit_reaction.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_state_tests.h"
#include "ai/state/enemy_state_nap.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "core/debug/debug_channel.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kMessageReward = 216;
constexpr int32_t kMessageHitCancelled = 62;
constexpr int32_t kDamageKindKill = 2;        // a kill ignores invulnerability
constexpr uint32_t kDamageDeathLeftToEnemy = 0x4;
constexpr int32_t kReactionEventParameter = 255;

bool IsPlayer(const Instance* instance) { return instance != nullptr && (instance->flags & kInstanceFlagPlayer) != 0; }

// The first entry for a damage type counts; later duplicates are never reached.
const EnemyDamageModifierEntry* EntryFor(const EnemyDamageModifierTable* table, int32_t damageType) {
    if (table == nullptr) return nullptr;
    const EnemyDamageModifierEntry* entries = table->Entries();
    for (uint32_t i = 0; i < table->entryCount; ++i)
        if (entries[i].damageType == damageType) return &entries[i];
    return nullptr;
}

// The reaction a cancelled hit gives: its entry's, else the table's own.
void ZeroDamageReaction(Instance* instance, const qel::DamageCallbackData& record) {
    const EnemyDamageModifierTable* table = ENEMY_GetDamageModifierTable(instance);
    if (table == nullptr) return;
    const EnemyDamageModifierEntry* entry = EntryFor(table, record.damageType);
    // An entry for the type replaces the table's reaction altogether. If the entry's kind is not
    // an animation event nothing plays, even when the table has one.
    const int32_t kind = entry != nullptr ? entry->reactionKind : table->reactionKind;
    const int32_t key = entry != nullptr ? entry->reactionKey : table->reactionKey;
    if (kind == EnemyDamageModifierTable::kReactionAnimEvent)
        INSTANCE_TriggerAnimEvent(instance, key, kReactionEventParameter, 0, nullptr);
}

}  // namespace

void ENEMY_ScaleDamageBy(float* amount, const EnemyDamageModifierTable* table, const qel::DamageCallbackData& record,
                         bool noExtraReaction) {
    if (amount == nullptr || table == nullptr) return;
    // Multipliers are percentages: an amount of 30 at 50 becomes 15, and a multiplier of 0 leaves
    // nothing of the hit.
    int32_t multiplier = 100;
    if (const EnemyDamageModifierEntry* entry = EntryFor(table, record.damageType)) {
        multiplier = entry->multiplier;
    } else if (noExtraReaction) {
        multiplier = table->noExtraReaction;
    } else {
        switch (record.damageType) {
        case 13: multiplier = table->type13; break;
        case 9: multiplier = table->type9; break;
        case 10: multiplier = table->type10; break;
        case 16: multiplier = table->type16; break;
        default: return;
        }
    }
    *amount = *amount * static_cast<float>(multiplier) / 100.0f;
}

void ENEMY_ScaleDamage(float* amount, Instance* instance, const qel::DamageCallbackData* record) {
    if (record == nullptr) return;
    // The damage record carries no request to skip the extra reaction.
    ENEMY_ScaleDamageBy(amount, ENEMY_GetDamageModifierTable(instance), *record, false);
}

// True on every path: a hit is cancelled by setting the record's amount to 0, not by the result.
bool ENEMY_DamageCallback(Instance* instance, qel::DamageCallbackData* record) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || record == nullptr) return true;
    // 1. A player who hurts the enemy is known at once.
    if (IsPlayer(record->source)) ENEMY_EnsureSenseAlerted(&block->senses, record->source);
    // 2, 3. Invulnerable, or the attacker it just dodged.
    if (block->flags.Test(kEnemyFlagInvulnerable)) {
        // The senses have been alerted by now, so a hit without effect still gives the player
        // away. Returning here skips the choice of a set, the zero-damage reaction and the
        // cancelled-hit message.
        record->amount = 0;
        return true;
    }
    EnemyCombat& combat = block->combat;
    // The immunity covers one attacker until its time runs out; others can still hurt the enemy,
    // and so can a hit without a source.
    if (record->source != nullptr && record->source == combat.immuneTo && combat.immuneUntil.IsAfterNow()) {
        record->amount = 0;
        return true;
    }
    // 4. The damage may choose another component set.
    block->selector.SelectForDamage(instance, static_cast<uint32_t>(record->damageType),
                                    static_cast<float>(record->amount));
    // 5. Scaled; the death is the post-damage callback's to announce.
    float amount = static_cast<float>(record->amount);
    // The selector above was given the unscaled amount, so the damage ranges of the sets are
    // matched before any multiplier.
    ENEMY_ScaleDamage(&amount, instance, record);
    record->kind |= kDamageDeathLeftToEnemy;
    // 2147483520 is the largest float below 2 to the power of 31, so the cast cannot overflow. The
    // cast also drops fractions: 1 at 90 percent gives 0.9 and then 0, which is treated as a
    // cancelled hit below.
    record->amount = std::isfinite(amount) ? static_cast<int32_t>(std::clamp(amount, -2147483520.0f, 2147483520.0f)) : 0;
    // 6. A hit scaled to nothing.
    if (record->amount == 0) {
        ZeroDamageReaction(instance, *record);
        if (record->second != nullptr) INSTANCE_PostMessage(record->second, kMessageHitCancelled, 0);
    }
    return true;
}

void ENEMY_PostDamageCallback(Instance* owner, qel::DamageCallbackData* data) {
    EnemyDataBlock* block = ENEMY_GetData(owner);
    if (block == nullptr || data == nullptr) return;
    // 1. The hit reaction.
    ENEMY_HandleDamage(owner, *data, !block->flags.Test(kEnemyFlagGrapplePull), kHitDataDefault);
    if (ENEMY_GetData(owner) != block) return;   // the reaction took the enemy away
    // A sleeper the blow left alive is killed or woken by it.
    if (owner->health != nullptr && owner->health->m_health >= 1) {
        ENEMY_HandleNapDamage(owner, data->force);
        // Nap handling can take the enemy away too, so the block is compared again before the
        // steps below use it.
        if (ENEMY_GetData(owner) != block) return;
    }
    Instance* source = data->source;
    // 2. The reward: a share of the enemy's health, to the player who hurt it.
    const EnemyObjectDataRecord* objectData = ENEMY_GetObjectDataRecord(owner);
    const qel::HealthComponent* health = owner->health;
    if (source != nullptr && objectData != nullptr && health != nullptr && health->m_maximum > 0) {
        // The source itself is tried first and then its parent, so a player is also rewarded for
        // damage dealt by something parented to them.
        Instance* player = IsPlayer(source) ? source : IsPlayer(source->parent) ? source->parent : nullptr;
        // Damage beyond the maximum counts as the whole health. An amount of 50 against 200 gives
        // 0.25, and with a reward factor of 2 the reward is 500.
        const float fraction =
            std::clamp(static_cast<float>(data->amount) / static_cast<float>(health->m_maximum), 0.0f, 1.0f);
        const float reward = fraction * objectData->rewardFactor * 1000.0f;
        // The value passes through uint32_t on its way to uintptr_t, so a negative reward is not
        // sign-extended in the wider message parameter.
        if (player != nullptr && std::isfinite(reward))
            INSTANCE_PostMessage(player, kMessageReward,
                                 static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<int32_t>(
                                     std::clamp(reward, -2147483520.0f, 2147483520.0f)))));
    }
    // 3, 4.
    block->targeting.AddDamageThreat(source, static_cast<float>(data->amount));
    // Reset first, so a hit without a source does not leave an earlier attacker on record.
    block->combat.lastAttacker = qel::InstanceHandle{};
    if (source != nullptr) block->combat.lastAttacker.Set(source);
    // 5. The death notice, unless the damage lets the enemy regenerate.
    if (owner->health != nullptr && owner->health->m_health < 1) {
        const bool canRegenerate = ENEMY_CanRegenerate(owner, data->damageType, 0);
        QEL_DPRINTF(ENEMY_Channel(), "ENEMY_PostDamageCallback ShouldDie: %s CanRegen %s\n",
                    canRegenerate ? "false" : "true", canRegenerate ? "true" : "false");
        // This is the announcement that ENEMY_DamageCallback reserved for the enemy with its flag
        // in the record's kind.
        if (!canRegenerate) owner->health->NotifyDeath(data->damageType);
    }
}

// False when the data block is absent at the start or gone after the damage; otherwise the result
// of the death request. An enemy without a health component skips the damage and still gets the
// request.
bool ENEMY_Kill(Instance* instance, const qel::Vector3* direction, uint8_t impulse, int32_t extra, uint8_t secondFlag,
                int32_t deathKind, bool forced, Instance* killer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // 2. The health goes with a kill record.
    if (qel::HealthComponent* health = instance->health) {
        qel::DamageInfo damage;
        damage.kind = kDamageKindKill;
        // The maximum covers whatever health is left, so the current value need not be read.
        damage.amount = health->m_maximum;
        damage.source = killer;
        health->TakeDamage(damage, nullptr);
        // Taking damage can end in the enemy's removal, and then there is nothing left to put into
        // a death state.
        if (ENEMY_GetData(instance) != block) return false;
    }
    // 3, 4.
    EnemyDeathSwitchData payload;
    // The payload holds the opposite of the direction passed in; a null direction leaves the
    // payload's initial value.
    if (direction != nullptr) payload.direction = qel::Vector3(-direction->x, -direction->y, -direction->z, 0.0f);
    payload.extra = extra != 0 ? extra : 0;
    payload.deathKind = deathKind;
    payload.impulse = impulse;
    payload.special = deathKind == 7 || deathKind == 25 ? 1 : 0;
    payload.secondFlag = secondFlag;
    payload.allowed = forced ? 1 : 0;
    payload.killer.Set(killer);
    return ENEMY_RequestDeath(instance, "Death", payload, 0);
}
