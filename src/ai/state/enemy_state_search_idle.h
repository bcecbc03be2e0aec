// The "SearchIdle" state: base priority 0, data "EnemySearchIdleData", payload
// "EnemySearchIdleSwitchData". Least form: the interface's defaults until its own code fills it.
// Its own code adds its CurrentPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_SearchIdle final : public EnemyStateOf<EnemySearchIdleData, EnemySearchIdleSwitchData> {
public:
    constexpr EnemyState_SearchIdle() : EnemyStateOf("SearchIdle", 0) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_SearchIdle s_state;
};
inline constexpr EnemyState_SearchIdle EnemyState_SearchIdle::s_state{};
