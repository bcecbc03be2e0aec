// The "MoveAttack" state (base priority 2 on the upper-body layer, data
// "EnemyMoveAttackData", payload "EnemyMoveAttackSwitchData"): the torso
// turns onto the target while the legs walk, and hands over to "MoveFire"
// once the target is inside the definition's first arc.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveAttack final : public EnemyAttackFamilyStateOf<EnemyMoveAttackData, EnemyMoveAttackSwitchData> {
public:
    constexpr EnemyState_MoveAttack() : EnemyAttackFamilyStateOf("MoveAttack", 2) {}
    bool CanRunOnLayer(Instance* instance, int32_t layer) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MoveAttack s_state;
};
inline constexpr EnemyState_MoveAttack EnemyState_MoveAttack::s_state{};
