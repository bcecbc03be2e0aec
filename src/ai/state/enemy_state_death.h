// The "Death" state: base priority 5, data "EnemyDeathData", payload "EnemyDeathSwitchData".
// An enemy killed on the ground plays a death animation facing the blow, goes
// limp as a ragdoll at its ragdoll time and fades out after its death wait
// (or, when bodies persist, comes to rest as a frozen ragdoll).
#pragma once
#include <cstdint>

#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Death final : public EnemyStateOf<EnemyDeathData, EnemyDeathSwitchData> {
public:
    constexpr EnemyState_Death() : EnemyStateOf("Death", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* info) const override {
        enemy_death::DeathEnter(instance, layer, info);
    }
    void PreUpdate(Instance* instance, int32_t layer) const override { enemy_death::DeathPreUpdate(instance, layer); }
    void Update(Instance* instance, int32_t layer) const override { enemy_death::DeathUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_death::DeathHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState* next, const EnemyStateSwitchRequest*) const override {
        enemy_death::DeathExit(instance, layer, next);
    }
    int32_t RequestPriority(Instance* instance, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return enemy_death::DeathRequestPriority(instance, requested);
    }

    // The one type object.
    static const EnemyState_Death s_state;
};
inline constexpr EnemyState_Death EnemyState_Death::s_state{};
