// The "MoveToPosition" state: base priority 1, data "EnemyMoveData", payload
// "EnemyMoveSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveToPosition final : public EnemyStateOf<EnemyMoveData, EnemyMoveSwitchData> {
public:
    constexpr EnemyState_MoveToPosition() : EnemyStateOf("MoveToPosition", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveToPosition s_state;
};
inline constexpr EnemyState_MoveToPosition EnemyState_MoveToPosition::s_state{};
