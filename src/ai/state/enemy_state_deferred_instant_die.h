// The "DeferredInstantDie" state: base priority 7, no data, no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_DeferredInstantDie final : public EnemyStateOf<void, void> {
public:
    constexpr EnemyState_DeferredInstantDie() : EnemyStateOf("DeferredInstantDie", 7) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_DeferredInstantDie s_state;
};
inline constexpr EnemyState_DeferredInstantDie EnemyState_DeferredInstantDie::s_state{};
