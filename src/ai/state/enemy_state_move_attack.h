// The "MoveAttack" state: base priority 2, data "EnemyMoveAttackData", payload
// "EnemyMoveAttackSwitchData". Least form: the interface's defaults until its own code fills it.
// Its own code adds its CanRunOnLayer.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveAttack final : public EnemyAttackFamilyStateOf<EnemyMoveAttackData, EnemyMoveAttackSwitchData> {
public:
    constexpr EnemyState_MoveAttack() : EnemyAttackFamilyStateOf("MoveAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveAttack s_state;
};
inline constexpr EnemyState_MoveAttack EnemyState_MoveAttack::s_state{};
