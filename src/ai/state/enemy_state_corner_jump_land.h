// The "CornerJumpLand" state: base priority 1, data "EnemyCornerData", no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJumpLand final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerJumpLand() : EnemyStateOf("CornerJumpLand", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerJumpLand s_state;
};
inline constexpr EnemyState_CornerJumpLand EnemyState_CornerJumpLand::s_state{};
