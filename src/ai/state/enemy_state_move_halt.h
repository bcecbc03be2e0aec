// The "MoveHalt" state: base priority 1, no data, payload "EnemyMoveHaltSwitchData". Least form:
// the interface's defaults until its own code fills it. Its own code adds its RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveHalt final : public EnemyStateOf<void, EnemyMoveHaltSwitchData> {
public:
    constexpr EnemyState_MoveHalt() : EnemyStateOf("MoveHalt", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_MoveHalt s_state;
};
inline constexpr EnemyState_MoveHalt EnemyState_MoveHalt::s_state{};
