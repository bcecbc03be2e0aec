// The "Land" state: base priority 5, data "EnemyPhysMoveData", payload "EnemyLandSwitchData".
// Rights the body on the ground, then gets up, dies or lies down to regenerate.
#pragma once
#include <cstdint>

#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Land final : public EnemyStateOf<EnemyPhysMoveData, EnemyLandSwitchData> {
public:
    constexpr EnemyState_Land() : EnemyStateOf("Land", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_fall::LandEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_fall::LandUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_fall::LandHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState* next, const EnemyStateSwitchRequest*) const override {
        enemy_fall::LandExit(instance, layer, next);
    }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return enemy_fall::LandRequestPriority(this, requested);
    }

    // The one type object.
    static const EnemyState_Land s_state;
};
inline constexpr EnemyState_Land EnemyState_Land::s_state{};
