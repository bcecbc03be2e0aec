// The "CrouchToStand" state: base priority 2, data "EnemyPostureChangeData", payload
// "EnemyCrouchSwitchData". Least form: the interface's defaults until its own code fills it. Its
// own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CrouchToStand final : public EnemyStateOf<EnemyPostureChangeData, EnemyCrouchSwitchData> {
public:
    constexpr EnemyState_CrouchToStand() : EnemyStateOf("CrouchToStand", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_CrouchToStand s_state;
};
inline constexpr EnemyState_CrouchToStand EnemyState_CrouchToStand::s_state{};
