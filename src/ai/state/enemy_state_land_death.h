// The "LandDeath" state: base priority 5, data "EnemyDeathData", no payload.
// An enemy that dies while landing plays its landing death (death kind 22)
// or goes limp at once, then fades out after the death wait.
#pragma once
#include <cstdint>

#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_LandDeath final : public EnemyStateOf<EnemyDeathData, void> {
public:
    constexpr EnemyState_LandDeath() : EnemyStateOf("LandDeath", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_death::LandDeathEnter(instance, layer);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_death::LandDeathUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const override {
        return DEATH_FilterMessage(instance, message);
    }
    void Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_death::LandDeathExit(instance);
    }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return enemy_death::LandDeathRequestPriority(requested);
    }

    // The one type object.
    static const EnemyState_LandDeath s_state;
};
inline constexpr EnemyState_LandDeath EnemyState_LandDeath::s_state{};
