// The "AttackTurn" state: base priority 2, data "EnemyAttackData", payload
// "EnemyAnimTurnSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AttackTurn final : public EnemyStateOf<EnemyAttackData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AttackTurn() : EnemyStateOf("AttackTurn", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_AttackTurn s_state;
};
inline constexpr EnemyState_AttackTurn EnemyState_AttackTurn::s_state{};
