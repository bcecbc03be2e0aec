// The "Fall" state: base priority 5, data "EnemyFallData", payload "EnemyFallSwitchData". Least
// form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Fall final : public EnemyStateOf<EnemyFallData, EnemyFallSwitchData> {
public:
    constexpr EnemyState_Fall() : EnemyStateOf("Fall", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Fall s_state;
};
inline constexpr EnemyState_Fall EnemyState_Fall::s_state{};
