// The "Hit" state: base priority 4, data "EnemyHitData", payload "EnemyHitSwitchData". Least form:
// the interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Hit final : public EnemyStateOf<EnemyHitData, EnemyHitSwitchData> {
public:
    constexpr EnemyState_Hit() : EnemyStateOf("Hit", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Hit s_state;
};
inline constexpr EnemyState_Hit EnemyState_Hit::s_state{};
