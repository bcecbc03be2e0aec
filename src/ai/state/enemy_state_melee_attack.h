// The "MeleeAttack" state: base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData". Least form: the interface's defaults until its own code fills it. Its
// own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeAttack final : public EnemyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeAttack() : EnemyStateOf("MeleeAttack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MeleeAttack s_state;
};
inline constexpr EnemyState_MeleeAttack EnemyState_MeleeAttack::s_state{};
