#include "ai/enemy_targeting.h"

#include "ai/enemy_components.h"
#include "ai/enemy_senses.h"
#include "instance/record/instance.h"

bool EnemyTarget::IsValid() const {
    switch (kind) {
    case kSensed: {
        const Instance* followed = sense != nullptr ? sense->Target() : nullptr;
        const Instance* own = instance.Get();
        return followed != nullptr && (instance.instance == nullptr || own == followed);
    }
    case kInstance: return instance.Get() != nullptr;
    case kPoint: return true;
    default: return false;
    }
}

bool EnemyTarget::GetPosition(qel::Vector3& out) const {
    const Instance* target = instance.Get();
    if (target == nullptr && kind == kSensed && IsValid()) target = sense->Target();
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
    t.kind = t.sense != nullptr ? EnemyTarget::kSensed : EnemyTarget::kInstance;
    t.score = instance != nullptr ? score : 0;
}
