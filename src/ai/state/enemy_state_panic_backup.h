// The "PanicBackup" state: base priority 3, data "EnemyPanicData", payload "EnemyPanicSwitchData".
// Least form: the interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicBackup final : public EnemyStateOf<EnemyPanicData, EnemyPanicSwitchData> {
public:
    constexpr EnemyState_PanicBackup() : EnemyStateOf("PanicBackup", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_PanicBackup s_state;
};
inline constexpr EnemyState_PanicBackup EnemyState_PanicBackup::s_state{};
