// The "AnimatedTurn" state: base priority 1, data "EnemyAnimatedTurnData", payload
// "EnemyAnimTurnSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AnimatedTurn final : public EnemyStateOf<EnemyAnimatedTurnData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AnimatedTurn() : EnemyStateOf("AnimatedTurn", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_AnimatedTurn s_state;
};
inline constexpr EnemyState_AnimatedTurn EnemyState_AnimatedTurn::s_state{};
