// The "Reload" state: base priority 2, no data, payload "EnemyReloadSwitchData". Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Reload final : public EnemyStateOf<void, EnemyReloadSwitchData> {
public:
    constexpr EnemyState_Reload() : EnemyStateOf("Reload", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Reload s_state;
};
inline constexpr EnemyState_Reload EnemyState_Reload::s_state{};
