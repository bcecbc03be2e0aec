/*
 * Registers itself as its enemy's behaviour process when built; each Update fetches the data block
 * afresh and, if there is one, evaluates its tree.
 */
#include "ai/behavior/enemy_behavior_process.h"

#include "ai/enemy_data_block.h"

EnemyBehaviorProcess::EnemyBehaviorProcess(Instance* ownerInstance) : EnemyCameraDistPrioritizedProcess(ownerInstance) {
    cost = 1.0f;
    RegisterEnemyProcess(ownerInstance, this, "Behavior", 1);
}

void EnemyBehaviorProcess::Update() {
    Instance* instance = Owner();
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->behaviorContext.Evaluate(instance);
}
