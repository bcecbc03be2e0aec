// The "MeleeWindup" state: base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeWindup final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeWindup() : EnemyAttackFamilyStateOf("MeleeWindup", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    // The attack's contacts and its volumes switched on and off.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return ENEMY_HandleAttackMessage(instance, layer, message, false);
    }

    // The one type object.
    static const EnemyState_MeleeWindup s_state;
};
inline constexpr EnemyState_MeleeWindup EnemyState_MeleeWindup::s_state{};
