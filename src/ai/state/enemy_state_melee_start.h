// The "MeleeStart" state: base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData". Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeStart final : public EnemyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeStart() : EnemyStateOf("MeleeStart", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MeleeStart s_state;
};
inline constexpr EnemyState_MeleeStart EnemyState_MeleeStart::s_state{};
