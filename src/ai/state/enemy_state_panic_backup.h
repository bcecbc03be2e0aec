// The "PanicBackup" state (base priority 3): a panicking enemy backs away for
// the panic record's span, its backup animation starting after a short
// random delay; blocked or touched (283, 286, 287) it cowers instead. Data
// "EnemyPanicData", payload "EnemyPanicSwitchData" (required).
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicBackup final : public EnemyStateOf<EnemyPanicData, EnemyPanicSwitchData> {
public:
    constexpr EnemyState_PanicBackup() : EnemyStateOf("PanicBackup", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_PanicBackup s_state;
};
inline constexpr EnemyState_PanicBackup EnemyState_PanicBackup::s_state{};
