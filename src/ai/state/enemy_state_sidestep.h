// The "Sidestep" state: base priority 3, data "EnemySidestepData", payload
// "EnemySidestepSwitchData". Least form: the interface's defaults until its own code fills it. Its
// own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Sidestep final : public EnemyStateOf<EnemySidestepData, EnemySidestepSwitchData> {
public:
    constexpr EnemyState_Sidestep() : EnemyStateOf("Sidestep", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Sidestep s_state;
};
inline constexpr EnemyState_Sidestep EnemyState_Sidestep::s_state{};
