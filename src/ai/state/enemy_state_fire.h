// The "Fire" state (base priority 2, data "EnemyAttackData", no payload): a
// burst of shots. A shot is the shot animation and a sense event to the
// other enemies; damage comes through the attack's contact messages. The
// burst ends in "FinishAttack" once no shot is left and its window has run
// out; a target too far to the side asks for "AttackTurn".
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Fire final : public EnemyStateOf<EnemyAttackData, void> {
public:
    constexpr EnemyState_Fire() : EnemyStateOf("Fire", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_Fire s_state;
};
inline constexpr EnemyState_Fire EnemyState_Fire::s_state{};
