// The "CornerAlign" state: base priority 1, data "EnemyCornerAlignData", payload
// "EnemyMoveCornerMoveSwitchData". Least form: the interface's defaults until its own code fills
// it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerAlign final : public EnemyStateOf<EnemyCornerAlignData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerAlign() : EnemyStateOf("CornerAlign", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerAlign s_state;
};
inline constexpr EnemyState_CornerAlign EnemyState_CornerAlign::s_state{};
