// The "AdrenalineMeleeHit" state: base priority 4, data "EnemyAdrenalineMeleeHitData", payload
// "EnemyAdrenalineMeleeHitSwitchData". Least form: the interface's defaults until its own code
// fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AdrenalineMeleeHit final : public EnemyStateOf<EnemyAdrenalineMeleeHitData, EnemyAdrenalineMeleeHitSwitchData> {
public:
    constexpr EnemyState_AdrenalineMeleeHit() : EnemyStateOf("AdrenalineMeleeHit", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_AdrenalineMeleeHit s_state;
};
inline constexpr EnemyState_AdrenalineMeleeHit EnemyState_AdrenalineMeleeHit::s_state{};
