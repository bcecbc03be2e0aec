// The "Vaulted" state: base priority 4, data "EnemyVaultedData", payload "EnemyVaultedSwitchData".
// Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Vaulted final : public EnemyStateOf<EnemyVaultedData, EnemyVaultedSwitchData> {
public:
    constexpr EnemyState_Vaulted() : EnemyStateOf("Vaulted", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Vaulted s_state;
};
inline constexpr EnemyState_Vaulted EnemyState_Vaulted::s_state{};
