// The "Land" state: base priority 5, data "EnemyPhysMoveData", payload "EnemyLandSwitchData".
// Least form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Land final : public EnemyStateOf<EnemyPhysMoveData, EnemyLandSwitchData> {
public:
    constexpr EnemyState_Land() : EnemyStateOf("Land", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Land s_state;
};
inline constexpr EnemyState_Land EnemyState_Land::s_state{};
