#include "ai/behavior/enemy_attack_queries.h"

#include "ai/enemy_components.h"

const EnemyIdleAnimRecord* GetCombatIdleData(int32_t, const Instance* instance) {
    return GetIdleAnimComponent(instance);
}
