// The "CornerWalkStart" state: base priority 3, data "EnemyCornerData", payload
// "EnemyMoveCornerMoveSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerWalkStart final : public EnemyStateOf<EnemyCornerData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerWalkStart() : EnemyStateOf("CornerWalkStart", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerWalkStart s_state;
};
inline constexpr EnemyState_CornerWalkStart EnemyState_CornerWalkStart::s_state{};
