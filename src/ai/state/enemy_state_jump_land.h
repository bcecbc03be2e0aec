// The "JumpLand" state: base priority 1, data "EnemyJumpData", no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpLand final : public EnemyStateOf<EnemyJumpData, void> {
public:
    constexpr EnemyState_JumpLand() : EnemyStateOf("JumpLand", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_JumpLand s_state;
};
inline constexpr EnemyState_JumpLand EnemyState_JumpLand::s_state{};
