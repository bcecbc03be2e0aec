// The "AttackTurn" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAnimTurnSwitchData"): the body turns by animation toward the target
// and goes back to "Fire" (flag 1 of the payload) or "Attack" when it ends.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_AttackTurn final : public EnemyStateOf<EnemyAttackData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_AttackTurn() : EnemyStateOf("AttackTurn", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21, 24 and 141: the turn is over.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_AttackTurn s_state;
};
inline constexpr EnemyState_AttackTurn EnemyState_AttackTurn::s_state{};
