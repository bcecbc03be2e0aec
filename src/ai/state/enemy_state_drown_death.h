// The "DrownDeath" state: base priority 5, data "EnemyDrownDeathData", no payload.
// The body sinks for the sink time, then goes limp as a ragdoll (or gibs)
// and fades out after the death wait; only Fade replaces it.
#pragma once
#include <cstdint>
#include <cstring>

#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_DrownDeath final : public EnemyStateOf<EnemyDrownDeathData, void> {
public:
    constexpr EnemyState_DrownDeath() : EnemyStateOf("DrownDeath", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_death::DrownEnter(instance, layer);
    }
    void PreUpdate(Instance* instance, int32_t layer) const override { enemy_death::DrownPreUpdate(instance, layer); }
    void Update(Instance* instance, int32_t layer) const override { enemy_death::DrownUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_death::DrownHandleMessage(instance, layer, message);
    }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return requested != nullptr && std::strcmp(requested->name, "Fade") == 0 ? 5 : -1;
    }

    // The one type object.
    static const EnemyState_DrownDeath s_state;
};
inline constexpr EnemyState_DrownDeath EnemyState_DrownDeath::s_state{};
