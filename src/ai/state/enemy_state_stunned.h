// The "Stunned" state: base priority 3, data "EnemyStunnedData", payload "EnemyStunnedSwitchData".
// Holds a stunned enemy turned towards whoever stunned it until the stun ends.
#pragma once
#include <cstdint>

#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Stunned final : public EnemyStateOf<EnemyStunnedData, EnemyStunnedSwitchData> {
public:
    constexpr EnemyState_Stunned() : EnemyStateOf("Stunned", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_hit::StunnedEnter(instance, layer);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_hit::StunnedUpdate(instance, layer); }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return GetPriority(requested);
    }

    // The one type object.
    static const EnemyState_Stunned s_state;
};
inline constexpr EnemyState_Stunned EnemyState_Stunned::s_state{};
