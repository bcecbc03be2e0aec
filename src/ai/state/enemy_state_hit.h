// The "Hit" state: base priority 4, data "EnemyHitData", payload "EnemyHitSwitchData".
// The main-layer hit reaction: the reaction animation, the push, a knock-down
// with its get-up or death, a counter attack, and a panic afterwards.
#pragma once
#include <cstdint>

#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Hit final : public EnemyStateOf<EnemyHitData, EnemyHitSwitchData> {
public:
    constexpr EnemyState_Hit() : EnemyStateOf("Hit", 4) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_hit::HitEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_hit::HitUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_hit::HitHandleMessage(instance, layer, message);
    }
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override {
        return enemy_hit::HitQuery(out, instance, layer, queryId);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_hit::HitExit(instance, layer);
    }
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return enemy_hit::HitRequestPriority(instance, layer, requested);
    }

    // The one type object.
    static const EnemyState_Hit s_state;
};
inline constexpr EnemyState_Hit EnemyState_Hit::s_state{};
