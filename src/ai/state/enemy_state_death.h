// The "Death" state: base priority 5, data "EnemyDeathData", payload "EnemyDeathSwitchData". Least
// form: no death is played yet, so entering it takes the enemy out of the world
// (as a kill did before there was a death state); its own code adds its
// RequestPriority and the death itself.
#pragma once
#include <cstdint>

#include "ai/enemy_callbacks.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Death final : public EnemyStateOf<EnemyDeathData, EnemyDeathSwitchData> {
public:
    constexpr EnemyState_Death() : EnemyStateOf("Death", 5) {}
    void Enter(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        ENEMY_RemoveFromWorld(instance);
    }

    // The one type object.
    static const EnemyState_Death s_state;
};
inline constexpr EnemyState_Death EnemyState_Death::s_state{};
