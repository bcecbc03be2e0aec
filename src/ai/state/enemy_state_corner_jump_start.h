// The "CornerJumpStart" state: base priority 3, data "EnemyCornerData", payload
// "EnemyMoveCornerMoveSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJumpStart final : public EnemyStateOf<EnemyCornerData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerJumpStart() : EnemyStateOf("CornerJumpStart", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerJumpStart s_state;
};
inline constexpr EnemyState_CornerJumpStart EnemyState_CornerJumpStart::s_state{};
