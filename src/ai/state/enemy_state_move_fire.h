// The "MoveFire" state: base priority 2, data "EnemyMoveAttackData", no payload. Least form: the
// interface's defaults until its own code fills it. Its own code adds its CanRunOnLayer.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveFire final : public EnemyStateOf<EnemyMoveAttackData, void> {
public:
    constexpr EnemyState_MoveFire() : EnemyStateOf("MoveFire", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveFire s_state;
};
inline constexpr EnemyState_MoveFire EnemyState_MoveFire::s_state{};
