// The "PanicDive" state: base priority 3, data "EnemyPanicData", payload "EnemyPanicSwitchData".
// Least form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicDive final : public EnemyStateOf<EnemyPanicData, EnemyPanicSwitchData> {
public:
    constexpr EnemyState_PanicDive() : EnemyStateOf("PanicDive", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_PanicDive s_state;
};
inline constexpr EnemyState_PanicDive EnemyState_PanicDive::s_state{};
