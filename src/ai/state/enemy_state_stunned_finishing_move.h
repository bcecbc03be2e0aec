// The "StunnedFinishingMove" state: base priority 4, data "EnemyStunnedFinishingMoveData", no
// payload. Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_StunnedFinishingMove final : public EnemyStateOf<EnemyStunnedFinishingMoveData, void> {
public:
    constexpr EnemyState_StunnedFinishingMove() : EnemyStateOf("StunnedFinishingMove", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_StunnedFinishingMove s_state;
};
inline constexpr EnemyState_StunnedFinishingMove EnemyState_StunnedFinishingMove::s_state{};
