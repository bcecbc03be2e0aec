// The "CornerWalkEnd" state: base priority 1, data "EnemyCornerData", no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerWalkEnd final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerWalkEnd() : EnemyStateOf("CornerWalkEnd", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CornerWalkEnd s_state;
};
inline constexpr EnemyState_CornerWalkEnd EnemyState_CornerWalkEnd::s_state{};
