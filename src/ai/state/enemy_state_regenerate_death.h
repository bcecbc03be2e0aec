// The "RegenerateDeath" state: base priority 5, data "EnemyRegenerateData", payload
// "EnemyGetupSwitchData". A felled enemy healed as it collapses lies for its
// regeneration time, then rises through Regenerate.
#pragma once
#include <cstdint>

#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_RegenerateDeath final : public EnemyStateOf<EnemyRegenerateData, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_RegenerateDeath() : EnemyStateOf("RegenerateDeath", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_regenerate::DeathEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_regenerate::DeathUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_regenerate::DeathHandleMessage(instance, layer, message);
    }
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override {
        return enemy_regenerate::DeathQuery(out, instance, layer, queryId);
    }
    void Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_regenerate::DeathExit(instance);
    }

    // The one type object.
    static const EnemyState_RegenerateDeath s_state;
};
inline constexpr EnemyState_RegenerateDeath EnemyState_RegenerateDeath::s_state{};
