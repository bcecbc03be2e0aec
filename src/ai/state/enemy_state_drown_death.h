// The "DrownDeath" state: base priority 5, data "EnemyDrownDeathData", no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_DrownDeath final : public EnemyStateOf<EnemyDrownDeathData, void> {
public:
    constexpr EnemyState_DrownDeath() : EnemyStateOf("DrownDeath", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_DrownDeath s_state;
};
inline constexpr EnemyState_DrownDeath EnemyState_DrownDeath::s_state{};
