#include "ai/enemy_targeting.h"

EnemyTargeting::EnemyTargeting(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Targeting", 1);
}

void EnemyTargeting::ClearTarget() { targets[0].instance = qel::InstanceHandle{}; }

void EnemyTargeting::SetOverrideTarget(Instance* instance, EnemySense* sense, int32_t score) {
    EnemyTarget& t = targets[3];
    t.instance.Set(instance);
    t.sense = instance != nullptr ? sense : nullptr;
    t.score = instance != nullptr ? score : 0;
}
