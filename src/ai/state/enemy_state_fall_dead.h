// The "FallDead" state: base priority 5, data "EnemyFallDeadData", no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_FallDead final : public EnemyStateOf<EnemyFallDeadData, void> {
public:
    constexpr EnemyState_FallDead() : EnemyStateOf("FallDead", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_FallDead s_state;
};
inline constexpr EnemyState_FallDead EnemyState_FallDead::s_state{};
