// The "StandToCrouch" state: base priority 1, data "EnemyPostureChangeData", payload
// "EnemyCrouchSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_StandToCrouch final : public EnemyStateOf<EnemyPostureChangeData, EnemyCrouchSwitchData> {
public:
    constexpr EnemyState_StandToCrouch() : EnemyStateOf("StandToCrouch", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_StandToCrouch s_state;
};
inline constexpr EnemyState_StandToCrouch EnemyState_StandToCrouch::s_state{};
