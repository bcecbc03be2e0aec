// The "MoveHit" state: base priority 4, data "EnemyMoveHitData", payload "EnemyMoveHitSwitchData".
// Least form: the interface's defaults until its own code fills it. Its own code adds its
// CanRunOnLayer and AllowsLayerChange.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveHit final : public EnemyStateOf<EnemyMoveHitData, EnemyMoveHitSwitchData> {
public:
    constexpr EnemyState_MoveHit() : EnemyStateOf("MoveHit", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveHit s_state;
};
inline constexpr EnemyState_MoveHit EnemyState_MoveHit::s_state{};
