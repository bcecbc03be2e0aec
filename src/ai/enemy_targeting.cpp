#include "ai/enemy_targeting.h"

EnemyTargeting::EnemyTargeting(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Targeting", 1);
}

void EnemyTargeting::ClearTarget() { targets[0].instance = qel::InstanceHandle{}; }
