// The "CornerWalk" state: base priority 3, data "EnemyCornerData", payload
// "EnemyMoveCornerMoveSwitchData". Least form: the interface's defaults until its own code fills
// it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerWalk final : public EnemyStateOf<EnemyCornerData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerWalk() : EnemyStateOf("CornerWalk", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerWalk s_state;
};
inline constexpr EnemyState_CornerWalk EnemyState_CornerWalk::s_state{};
