// The "HostAnimation" state: base priority 7, data "EnemyHostAnimationData", payload
// "EnemyHostAnimationSwitchData". Least form: the interface's defaults until its own code fills
// it. Its own code adds its CurrentPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_HostAnimation final : public EnemyStateOf<EnemyHostAnimationData, EnemyHostAnimationSwitchData> {
public:
    constexpr EnemyState_HostAnimation() : EnemyStateOf("HostAnimation", 7) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_HostAnimation s_state;
};
inline constexpr EnemyState_HostAnimation EnemyState_HostAnimation::s_state{};
