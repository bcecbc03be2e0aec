// The "StepToPosition" state: base priority 1, data "EnemyMoveData", payload
// "EnemyMoveSwitchData". It covers the last metres to the goal in steps.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"

class EnemyState_StepToPosition final : public EnemyLocomotionStateOf<EnemyMoveSwitchData, true> {
public:
    constexpr EnemyState_StepToPosition() : EnemyLocomotionStateOf("StepToPosition", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_StepToPosition s_state;
};
inline constexpr EnemyState_StepToPosition EnemyState_StepToPosition::s_state{};
