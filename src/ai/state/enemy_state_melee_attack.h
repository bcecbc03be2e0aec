// The "MeleeAttack" state: base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData". Least form: the interface's defaults until its own code fills it. Its
// own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeAttack final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeAttack() : EnemyAttackFamilyStateOf("MeleeAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    // The attack's contacts its volumes switched on and off, and the timed arc hit.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return ENEMY_HandleAttackMessage(instance, layer, message, true);
    }

    // The one type object.
    static const EnemyState_MeleeAttack s_state;
};
inline constexpr EnemyState_MeleeAttack EnemyState_MeleeAttack::s_state{};
