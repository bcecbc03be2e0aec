// The "CornerJump" state: base priority 5, data "EnemyCornerData", no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJump final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerJump() : EnemyStateOf("CornerJump", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerJump s_state;
};
inline constexpr EnemyState_CornerJump EnemyState_CornerJump::s_state{};
