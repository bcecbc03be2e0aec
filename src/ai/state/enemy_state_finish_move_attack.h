// The "FinishMoveAttack" state (base priority 2 on the upper-body layer,
// data "EnemyMoveAttackData", no payload): the upper body settles, then the
// layer stops.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_FinishMoveAttack final : public EnemyStateOf<EnemyMoveAttackData, void> {
public:
    constexpr EnemyState_FinishMoveAttack() : EnemyStateOf("FinishMoveAttack", 2) {}
    bool CanRunOnLayer(Instance* instance, int32_t layer) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_FinishMoveAttack s_state;
};
inline constexpr EnemyState_FinishMoveAttack EnemyState_FinishMoveAttack::s_state{};
