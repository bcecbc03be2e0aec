// The "Animation" state: base priority 2, data "EnemyAnimationData", payload
// "EnemyAnimationSwitchData". Least form: the interface's defaults until its own code fills it.
// Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Animation final : public EnemyStateOf<EnemyAnimationData, EnemyAnimationSwitchData> {
public:
    constexpr EnemyState_Animation() : EnemyStateOf("Animation", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Animation s_state;
};
inline constexpr EnemyState_Animation EnemyState_Animation::s_state{};
