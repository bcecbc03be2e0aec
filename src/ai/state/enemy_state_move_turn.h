// The "MoveTurn" state: base priority 1, data "EnemyMoveData", payload "EnemyAnimTurnSwitchData".
// It turns before the enemy moves off.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"

class EnemyState_MoveTurn final : public EnemyLocomotionStateOf<EnemyAnimTurnSwitchData, false> {
public:
    constexpr EnemyState_MoveTurn() : EnemyLocomotionStateOf("MoveTurn", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21, 24 and 141: the locomotion state that fits takes over; 212.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // The blend parameter back to 1.0, then the locomotion exit.
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MoveTurn s_state;
};
inline constexpr EnemyState_MoveTurn EnemyState_MoveTurn::s_state{};
