// The "JumpAlign" state: base priority 1, data "EnemyJumpAlignData", payload
// "EnemyMoveSpecialMoveSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpAlign final : public EnemyStateOf<EnemyJumpAlignData, EnemyMoveSpecialMoveSwitchData> {
public:
    constexpr EnemyState_JumpAlign() : EnemyStateOf("JumpAlign", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_JumpAlign s_state;
};
inline constexpr EnemyState_JumpAlign EnemyState_JumpAlign::s_state{};
