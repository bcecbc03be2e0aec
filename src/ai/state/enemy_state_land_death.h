// The "LandDeath" state: base priority 5, data "EnemyDeathData", no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_LandDeath final : public EnemyStateOf<EnemyDeathData, void> {
public:
    constexpr EnemyState_LandDeath() : EnemyStateOf("LandDeath", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_LandDeath s_state;
};
inline constexpr EnemyState_LandDeath EnemyState_LandDeath::s_state{};
