// The "FinishMoveAttack" state: base priority 2, data "EnemyMoveAttackData", no payload. Least
// form: the interface's defaults until its own code fills it. Its own code adds its CanRunOnLayer.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_FinishMoveAttack final : public EnemyStateOf<EnemyMoveAttackData, void> {
public:
    constexpr EnemyState_FinishMoveAttack() : EnemyStateOf("FinishMoveAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_FinishMoveAttack s_state;
};
inline constexpr EnemyState_FinishMoveAttack EnemyState_FinishMoveAttack::s_state{};
