#include "ai/enemy_targeting.h"

#include "ai/enemy_components.h"
#include "instance/record/instance.h"

bool EnemyTarget::GetPosition(qel::Vector3& out) const {
    const Instance* target = instance.Get();
    if (target == nullptr) return false;
    out = target->position;
    return true;
}

EnemyTargeting::EnemyTargeting(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "Targeting", 1);
}

void EnemyTargeting::ClearTarget() { targets[0].instance = qel::InstanceHandle{}; }

void EnemyTargeting::AddDamageThreat(Instance* source, float amount) {
    const EnemyTargetingParams* params = GetTargetingParams(Owner());
    if (params == nullptr || params->damageThreat == 0) return;
    const float threat = params->threatPerDamage * amount;
    Instance* holder = threatHolder.Get();
    if (holder == nullptr) {
        threatHolder = qel::InstanceHandle{};
        if (source != nullptr) threatHolder.Set(source);
        threatValue = threat;
    } else if (holder == source) {
        threatValue += threat;
    } else if (threatValue < threat) {
        threatHolder = qel::InstanceHandle{};
        if (source != nullptr) threatHolder.Set(source);
        threatValue = threat - threatValue;
    } else {
        threatValue -= threat;
    }
}

void EnemyTargeting::SetOverrideTarget(Instance* instance, EnemySense* sense, int32_t score) {
    EnemyTarget& t = targets[3];
    t.instance.Set(instance);
    t.sense = instance != nullptr ? sense : nullptr;
    t.score = instance != nullptr ? score : 0;
}
