// The "Reload" state (base priority 2, no data, payload
// "EnemyReloadSwitchData"): the reload animation, or an instant reload
// without one; either way the weapon is told (message 389) and the layer
// finishes.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Reload final : public EnemyStateOf<void, EnemyReloadSwitchData> {
public:
    constexpr EnemyState_Reload() : EnemyStateOf("Reload", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    // 21 and 141: the reload animation ended.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_Reload s_state;
};
inline constexpr EnemyState_Reload EnemyState_Reload::s_state{};
