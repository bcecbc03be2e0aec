// The "StepToPosition" state: base priority 1, data "EnemyMoveData", payload
// "EnemyMoveSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_StepToPosition final : public EnemyStateOf<EnemyMoveData, EnemyMoveSwitchData> {
public:
    constexpr EnemyState_StepToPosition() : EnemyStateOf("StepToPosition", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_StepToPosition s_state;
};
inline constexpr EnemyState_StepToPosition EnemyState_StepToPosition::s_state{};
