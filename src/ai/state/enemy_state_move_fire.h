// The "MoveFire" state (base priority 2 on the upper-body layer, data
// "EnemyMoveAttackData", no payload): shots or throws at the definition's
// interval while the legs walk, until the window rules stop it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveFire final : public EnemyStateOf<EnemyMoveAttackData, void> {
public:
    constexpr EnemyState_MoveFire() : EnemyStateOf("MoveFire", 2) {}
    bool CanRunOnLayer(Instance* instance, int32_t layer) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MoveFire s_state;
};
inline constexpr EnemyState_MoveFire EnemyState_MoveFire::s_state{};
