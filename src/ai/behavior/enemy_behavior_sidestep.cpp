// The Sidestep behaviour: when to dodge, the request and the two cooldowns.
#include "ai/behavior/enemy_behavior_sidestep.h"

#include "ai/behavior/enemy_attack_queries.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_search.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/behavior/enemy_tactical_points.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_grounding.h"
#include "ai/enemy_targeting.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kQueryTargetable = 350;
// The attack state the combat states leave while an attack is under way.
constexpr uint8_t kAttackStateAttacking = 2;

// Whole seconds of `seconds` after now (fractions dropped, never before now).
GameTime CooldownEnd(float seconds) {
    const uint32_t whole = seconds >= 1.0f ? static_cast<uint32_t>(seconds) : 0u;
    return EnemyGameTime().Plus(whole);
}

}  // namespace

int32_t EnemyBehavior_Sidestep::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !ENEMY_CanUseCoverTactics(instance)) return -1;
    if (FindBehaviorMoveTuning(instance) == nullptr || block->stateWord != 0) return -1;
    if ((block->grounding.flags & EnemyGrounding::kFlagSteep) != 0) return -1;
    const EnemySidestepComponent* tuning = FindSidestepTuning(instance);
    if (tuning == nullptr || tuning->distance == 0 || !block->targeting.current.IsValid()) return -1;
    if (cooldownEnd.IsAfterNow()) return -1;
    return IsWithinDistance3D(block->targeting.current.GetPosition(), instance->position, tuning->range) ? -2 : -1;
}

bool EnemyBehavior_Sidestep::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (target != nullptr && INSTANCE_Query(target, kQueryTargetable) != 0) return true;
    // No dodge out of an attack the enemy is making with its weapon ready.
    const bool weaponReady = block->weapons[0].held.Get() != nullptr;
    return !(weaponReady && block->combat.attackState == kAttackStateAttacking);
}

void EnemyBehavior_Sidestep::Enter(Instance* instance) {
    if (RequestSidestep(instance)) return;
    if (const EnemySidestepComponent* tuning = FindSidestepTuning(instance))
        cooldownEnd = CooldownEnd(tuning->cooldownAfterEntering);
}

bool EnemyBehavior_Sidestep::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    if (const EnemySidestepComponent* tuning = FindSidestepTuning(instance))
        cooldownEnd = CooldownEnd(tuning->cooldownAfterLeaving);
    return true;
}
