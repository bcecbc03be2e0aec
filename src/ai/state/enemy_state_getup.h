// The "Getup" state: base priority 5, data "EnemyPhysMoveData", payload "EnemyGetupSwitchData".
// Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Getup final : public EnemyStateOf<EnemyPhysMoveData, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_Getup() : EnemyStateOf("Getup", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Getup s_state;
};
inline constexpr EnemyState_Getup EnemyState_Getup::s_state{};
