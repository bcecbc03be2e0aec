// The "MoveToPosition" state: base priority 1, data "EnemyMoveData", payload
// "EnemyMoveSwitchData". It walks the route with start, loop and stop animations.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"

class EnemyState_MoveToPosition final : public EnemyLocomotionStateOf<EnemyMoveSwitchData, true> {
public:
    constexpr EnemyState_MoveToPosition() : EnemyLocomotionStateOf("MoveToPosition", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21 and 141: the start animation ended goes on with the loop, the stop
    // animation ended hands over to MoveIdle with a success (not handled);
    // then the family's messages.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MoveToPosition s_state;
};
inline constexpr EnemyState_MoveToPosition EnemyState_MoveToPosition::s_state{};
