// The "Nap" state: base priority 1, data "EnemyNapData", no payload. Least form: the interface's
// defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Nap final : public EnemyStateOf<EnemyNapData, void> {
public:
    constexpr EnemyState_Nap() : EnemyStateOf("Nap", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Nap s_state;
};
inline constexpr EnemyState_Nap EnemyState_Nap::s_state{};
