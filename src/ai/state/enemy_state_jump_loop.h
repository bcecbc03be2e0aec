// The "JumpLoop" state: base priority 5, data "EnemyJumpData", no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpLoop final : public EnemyStateOf<EnemyJumpData, void> {
public:
    constexpr EnemyState_JumpLoop() : EnemyStateOf("JumpLoop", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_JumpLoop s_state;
};
inline constexpr EnemyState_JumpLoop EnemyState_JumpLoop::s_state{};
