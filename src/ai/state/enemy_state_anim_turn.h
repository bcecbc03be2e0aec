// The "AnimTurn" state: base priority 1, data "EnemyAnimTurnData", payload
// "EnemyAnimTurnSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AnimTurn final : public EnemyStateOf<EnemyAnimTurnData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AnimTurn() : EnemyStateOf("AnimTurn", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_AnimTurn s_state;
};
inline constexpr EnemyState_AnimTurn EnemyState_AnimTurn::s_state{};
