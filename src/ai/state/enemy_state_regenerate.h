// The "Regenerate" state: base priority 5, no data, payload "EnemyGetupSwitchData". Least form:
// the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Regenerate final : public EnemyStateOf<void, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_Regenerate() : EnemyStateOf("Regenerate", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Regenerate s_state;
};
inline constexpr EnemyState_Regenerate EnemyState_Regenerate::s_state{};
