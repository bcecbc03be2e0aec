// The "PanicTurn" state: base priority 3, data "EnemyPanicData", payload
// "EnemyAnimTurnSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicTurn final : public EnemyStateOf<EnemyPanicData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_PanicTurn() : EnemyStateOf("PanicTurn", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_PanicTurn s_state;
};
inline constexpr EnemyState_PanicTurn EnemyState_PanicTurn::s_state{};
