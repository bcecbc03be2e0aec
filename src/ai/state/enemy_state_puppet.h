// The "Puppet" state: base priority 6, no data, no payload. Least form: the interface's defaults
// until its own code fills it. Its own code adds its CurrentPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Puppet final : public EnemyStateOf<void, void> {
public:
    constexpr EnemyState_Puppet() : EnemyStateOf("Puppet", 6) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Puppet s_state;
};
inline constexpr EnemyState_Puppet EnemyState_Puppet::s_state{};
