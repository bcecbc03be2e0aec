// The "WaitForMeleeHit" state: base priority 3, data "EnemyWaitForMeleeData", payload
// "EnemyWaitForMeleeSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_WaitForMeleeHit final : public EnemyStateOf<EnemyWaitForMeleeData, EnemyWaitForMeleeSwitchData> {
public:
    constexpr EnemyState_WaitForMeleeHit() : EnemyStateOf("WaitForMeleeHit", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_WaitForMeleeHit s_state;
};
inline constexpr EnemyState_WaitForMeleeHit EnemyState_WaitForMeleeHit::s_state{};
