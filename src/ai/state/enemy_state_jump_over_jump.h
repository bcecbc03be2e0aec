// The "JumpOverJump" state: base priority 2, data "EnemyJumpOverJumpData", payload
// "EnemyJumpOverJumpSwitchData". A timed jump over: an animation with an
// optional drift, ended by its duration or by the animation.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpOverJump final : public EnemyStateOf<EnemyJumpOverJumpData, EnemyJumpOverJumpSwitchData> {
public:
    constexpr EnemyState_JumpOverJump() : EnemyStateOf("JumpOverJump", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_JumpOverJump s_state;
};
inline constexpr EnemyState_JumpOverJump EnemyState_JumpOverJump::s_state{};
