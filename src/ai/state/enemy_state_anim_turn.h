// The "AnimTurn" state (base priority 1): one turn animation on the spot,
// from the payload's animated set (its plain set when that is null); when it
// ends, "MoveHalt" is requested on the layer with the payload's halt value
// when that is non-zero, and the state reports its end.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AnimTurn final : public EnemyStateOf<EnemyAnimTurnData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AnimTurn() : EnemyStateOf("AnimTurn", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_AnimTurn s_state;
};
inline constexpr EnemyState_AnimTurn EnemyState_AnimTurn::s_state{};
