// The "JumpOverJump" state: base priority 2, data "EnemyJumpOverJumpData", payload
// "EnemyJumpOverJumpSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpOverJump final : public EnemyStateOf<EnemyJumpOverJumpData, EnemyJumpOverJumpSwitchData> {
public:
    constexpr EnemyState_JumpOverJump() : EnemyStateOf("JumpOverJump", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_JumpOverJump s_state;
};
inline constexpr EnemyState_JumpOverJump EnemyState_JumpOverJump::s_state{};
