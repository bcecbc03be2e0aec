// The "Idle" state: base priority 0, data "EnemyIdleData", payload "EnemyIdleSwitchData". Least
// form: the interface's defaults until its own code fills it. Its own code adds its
// CurrentPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Idle final : public EnemyStateOf<EnemyIdleData, EnemyIdleSwitchData> {
public:
    constexpr EnemyState_Idle() : EnemyStateOf("Idle", 0) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Idle s_state;
};
inline constexpr EnemyState_Idle EnemyState_Idle::s_state{};
