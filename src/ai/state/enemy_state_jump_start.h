// The "JumpStart" state: base priority 5, data "EnemyJumpData", payload
// "EnemyMoveSpecialMoveSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpStart final : public EnemyStateOf<EnemyJumpData, EnemyMoveSpecialMoveSwitchData> {
public:
    constexpr EnemyState_JumpStart() : EnemyStateOf("JumpStart", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_JumpStart s_state;
};
inline constexpr EnemyState_JumpStart EnemyState_JumpStart::s_state{};
