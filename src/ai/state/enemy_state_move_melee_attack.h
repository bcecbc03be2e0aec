// The "MoveMeleeAttack" state: base priority 2, data "EnemyMoveAttackData", payload
// "EnemyMoveAttackSwitchData". Least form: the interface's defaults until its own code fills it.
// Its own code adds its CanRunOnLayer and AllowsLayerChange.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveMeleeAttack final : public EnemyStateOf<EnemyMoveAttackData, EnemyMoveAttackSwitchData> {
public:
    constexpr EnemyState_MoveMeleeAttack() : EnemyStateOf("MoveMeleeAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveMeleeAttack s_state;
};
inline constexpr EnemyState_MoveMeleeAttack EnemyState_MoveMeleeAttack::s_state{};
