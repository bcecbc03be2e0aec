// The "RegenerateDeath" state: base priority 5, data "EnemyRegenerateData", payload
// "EnemyGetupSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_RegenerateDeath final : public EnemyStateOf<EnemyRegenerateData, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_RegenerateDeath() : EnemyStateOf("RegenerateDeath", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_RegenerateDeath s_state;
};
inline constexpr EnemyState_RegenerateDeath EnemyState_RegenerateDeath::s_state{};
