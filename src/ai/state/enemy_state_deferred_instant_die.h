// The "DeferredInstantDie" state: base priority 7, no data, no payload. The
// enemy leaves the save state at once; from its second update it sends
// itself message 9, whose instance-level handling ends it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_DeferredInstantDie final : public EnemyStateOf<void, void> {
public:
    constexpr EnemyState_DeferredInstantDie() : EnemyStateOf("DeferredInstantDie", 7) {}
    void Enter(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_death::InstantDieEnter(instance);
    }
    void Update(Instance* instance, int32_t) const override { enemy_death::InstantDieUpdate(instance); }
    bool HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const override {
        return DEATH_FilterMessage(instance, message);
    }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        return -1;
    }

    // The one type object.
    static const EnemyState_DeferredInstantDie s_state;
};
inline constexpr EnemyState_DeferredInstantDie EnemyState_DeferredInstantDie::s_state{};
