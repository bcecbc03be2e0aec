/*
 * Chooses the attack an enemy may start while it moves and requests the matching state on layer 1.
 * ENEMY_ResolveMoveAttacks fills the block's three movingAttacks entries, and
 * ENEMY_TryMovingAttack reads them on later calls, so the entries must be resolved for the current
 * move first. Array positions 0, 1 and 2 go with timing kinds and attack slots 1, 0 and 2; the
 * first two are swapped, and mixing them up would check the wrong timing.
 */
#include "ai/state/enemy_moving_attacks.h"

#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_registry.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

// A non-zero answer forbids moving attacks on the instance.
constexpr int32_t kQueryNoMovingAttacks = 46;
// Bit of the block's flags word that holds every moving attack back.
constexpr int32_t kFlagNoMovingAttacks = 20;

const EnemyState* Named(const char* name) { return EnemyStateRegistry::FindState(name); }

// A state counts as running when it is current or waiting to be entered. A pending priority of -1
// means no request waits, so the pending pointer is ignored then. The null test keeps a state that
// was not found from matching an empty layer.
bool Runs(const EnemyStateMachine& machine, int32_t layer, const EnemyState* state) {
    return state != nullptr &&
           (machine.current[layer] == state || (machine.pendingPriority[layer] != -1 && machine.pending[layer] == state));
}

// The kind's attack timing has passed (it does not lie after now).
bool TimingPassed(const EnemyDataBlock& block, int32_t kind) { return !(block.combat.AttackTimingStamp(kind) > g_enemyTime); }

// The target's own attack stamp plus the attack's delay lies in the past
// (only for a target that asks for it), and the target lies in the attack's
// start arc as seen from the enemy.
bool MayStrike(const Instance* instance, const EnemyTarget& target, const EnemyMoveAttackDef& attack, bool stamp) {
    if (stamp && (target.flags & EnemyTarget::kTargetOwnStamp) != 0) {
        GameTime ready = target.attackStamp;
        // The delay is added only when positive, because the cast would turn a negative one into a
        // huge wait. A stamp of 500 with a delay of 30 gives 530, and the strict test below still
        // refuses at exactly 530.
        if (attack.attackDelay > 0) ready.Add(static_cast<uint32_t>(attack.attackDelay));
        if (!(ready < g_enemyTime)) return false;
    }
    return IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), target.GetPosition(), attack.startArc);
}

}  // namespace

void ENEMY_ResolveMoveAttacks(Instance* instance, const EnemyMoveAttackRecord* attackRecord) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const qel::Ref32<const void>* refs[3] = {nullptr, nullptr, nullptr};
    if (attackRecord != nullptr) {
        refs[0] = &attackRecord->firstRanged;
        refs[1] = &attackRecord->secondRanged;
        refs[2] = &attackRecord->melee;
    }
    for (int32_t i = 0; i < 3; ++i) {
        // Every entry is written on each call, so a null record or an empty reference clears what
        // an earlier move left. The block points at the definitions and does not own them.
        block->movingAttacks[i] =
            refs[i] != nullptr && !refs[i]->IsNull() ? static_cast<const EnemyMoveAttackDef*>(refs[i]->Get()) : nullptr;
    }
}

bool ENEMY_TryMovingAttack(Instance* instance, const EnemyTarget* target, bool enabled,
                           const EnemyMoveAttackRecord* attackRecord, uint8_t flagByte) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || target == nullptr || !enabled) return false;
    if (Instance* victim = target->GetInstance()) {
        // The victim is queried only when it is a player; for other instances the query is
        // skipped.
        if ((victim->flags & kInstanceFlagPlayer) != 0 && INSTANCE_Query(victim, kQueryNoMovingAttacks) != 0)
            return false;
    }
    // The record serves here only as a permission switch. The attacks themselves come from the
    // block.
    if (attackRecord == nullptr || attackRecord->allow == 0) return false;
    const EnemyState* melee = Named("MoveMeleeAttack");
    // A melee attack that is merely pending blocks the try too, so repeated updates do not request
    // it again before it starts.
    if (Runs(block->stateMachine, 1, melee) || ENEMY_IsMovingCombatState(instance)) return false;
    if (block->flags.Test(kFlagNoMovingAttacks) || (target->flags & EnemyTarget::kTargetNoMovingAttacks) != 0)
        return false;
    const EnemyMoveAttackDef* const* attacks = block->movingAttacks;
    EnemyMoveAttackSwitchData payload;
    if (attacks[0] != nullptr && TimingPassed(*block, 1)) {
        if (!MayStrike(instance, *target, *attacks[0], true)) return false;
        payload.definition = attacks[0];
        payload.attackSlot = 1;
        payload.alternateOption = 0;
        payload.throwOption = flagByte;
        return ENEMY_RequestMoveAttack(instance, 1, Named("MoveAttack"), payload, 0);
    }
    if (attacks[1] != nullptr && TimingPassed(*block, 0)) {
        if (!MayStrike(instance, *target, *attacks[1], true)) return false;
        payload.definition = attacks[1];
        payload.attackSlot = 0;
        payload.alternateOption = 1;
        payload.throwOption = flagByte;
        return ENEMY_RequestMoveAttack(instance, 1, Named("MoveAttack"), payload, 0);
    }
    if (attacks[2] != nullptr && TimingPassed(*block, 2)) {
        // Passing false skips the target's own stamp, so melee depends on its timing and the start
        // arc alone.
        if (!MayStrike(instance, *target, *attacks[2], false)) return false;
        payload.definition = attacks[2];
        // The two option fields keep the payload's defaults, since they are set only for the
        // ranged attacks.
        payload.attackSlot = 2;
        return ENEMY_RequestMoveAttack(instance, 1, melee, payload, 0);
    }
    return false;
}
