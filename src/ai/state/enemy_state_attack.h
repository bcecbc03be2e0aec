// The "Attack" state: base priority 2, data "EnemyAttackData", payload "EnemyAttackSwitchData".
// Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Attack final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_Attack() : EnemyAttackFamilyStateOf("Attack", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Attack s_state;
};
inline constexpr EnemyState_Attack EnemyState_Attack::s_state{};
