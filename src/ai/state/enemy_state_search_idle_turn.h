// The "SearchIdleTurn" state: base priority 0, data "EnemySearchIdleData", payload
// "EnemyAnimTurnSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_SearchIdleTurn final : public EnemyStateOf<EnemySearchIdleData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_SearchIdleTurn() : EnemyStateOf("SearchIdleTurn", 0) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_SearchIdleTurn s_state;
};
inline constexpr EnemyState_SearchIdleTurn EnemyState_SearchIdleTurn::s_state{};
