// The "MoveTurn" state: base priority 1, data "EnemyMoveData", payload "EnemyAnimTurnSwitchData".
// Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveTurn final : public EnemyStateOf<EnemyMoveData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_MoveTurn() : EnemyStateOf("MoveTurn", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveTurn s_state;
};
inline constexpr EnemyState_MoveTurn EnemyState_MoveTurn::s_state{};
