// The "Splat" state: base priority 5, data "EnemyPhysMoveData", payload "EnemySplatSwitchData".
// Least form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Splat final : public EnemyStateOf<EnemyPhysMoveData, EnemySplatSwitchData> {
public:
    constexpr EnemyState_Splat() : EnemyStateOf("Splat", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Splat s_state;
};
inline constexpr EnemyState_Splat EnemyState_Splat::s_state{};
