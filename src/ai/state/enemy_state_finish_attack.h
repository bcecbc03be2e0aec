// The "FinishAttack" state (base priority 2, data "EnemyAttackData", no
// payload): the recovery after a ranged attack, or its follow-up attack.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_FinishAttack final : public EnemyStateOf<EnemyAttackData, void> {
public:
    constexpr EnemyState_FinishAttack() : EnemyStateOf("FinishAttack", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 39 with a contact report: the target pushing back finishes the layer (never
    // reported handled).
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_FinishAttack s_state;
};
inline constexpr EnemyState_FinishAttack EnemyState_FinishAttack::s_state{};
