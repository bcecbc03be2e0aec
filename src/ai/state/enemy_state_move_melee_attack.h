// The "MoveMeleeAttack" state: base priority 2, data "EnemyMoveAttackData", payload
// "EnemyMoveAttackSwitchData". Least form: the interface's defaults until its own code fills it.
// Its own code adds its CanRunOnLayer and AllowsLayerChange.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveMeleeAttack final : public EnemyAttackFamilyStateOf<EnemyMoveAttackData, EnemyMoveAttackSwitchData> {
public:
    constexpr EnemyState_MoveMeleeAttack() : EnemyAttackFamilyStateOf("MoveMeleeAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    // The attack's volumes switched on and off.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return ENEMY_HandleMoveAttackMessage(instance, layer, message);
    }

    // The one type object.
    static const EnemyState_MoveMeleeAttack s_state;
};
inline constexpr EnemyState_MoveMeleeAttack EnemyState_MoveMeleeAttack::s_state{};
