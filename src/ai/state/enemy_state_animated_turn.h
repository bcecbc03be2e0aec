// The "AnimatedTurn" state (base priority 1): a turn on the spot from the
// payload's plain set (its animated set when that is null) while the
// locomotion request holds the enemy's steering. When the turn ends the layer
// is released and the follow-up state is requested, or the end reported when
// there is none. Requested in push mode (by a state that wants to face
// something), its Exit makes the switch that follows pop, so the state after
// it gets the data that was below the turn's back unchanged.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AnimatedTurn final : public EnemyStateOf<EnemyAnimatedTurnData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AnimatedTurn() : EnemyStateOf("AnimatedTurn", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_AnimatedTurn s_state;
};
inline constexpr EnemyState_AnimatedTurn EnemyState_AnimatedTurn::s_state{};
