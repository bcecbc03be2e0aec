// The "Death" state: base priority 5, data "EnemyDeathData", payload "EnemyDeathSwitchData". Least
// form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Death final : public EnemyStateOf<EnemyDeathData, EnemyDeathSwitchData> {
public:
    constexpr EnemyState_Death() : EnemyStateOf("Death", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Death s_state;
};
inline constexpr EnemyState_Death EnemyState_Death::s_state{};
