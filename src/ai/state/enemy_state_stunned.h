// The "Stunned" state: base priority 3, data "EnemyStunnedData", payload "EnemyStunnedSwitchData".
// Least form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Stunned final : public EnemyStateOf<EnemyStunnedData, EnemyStunnedSwitchData> {
public:
    constexpr EnemyState_Stunned() : EnemyStateOf("Stunned", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Stunned s_state;
};
inline constexpr EnemyState_Stunned EnemyState_Stunned::s_state{};
