// The "FallDead" state: base priority 5, data "EnemyFallDeadData", no payload. A dead body
// carried down: a ragdoll over open air, else a ballistic fall with its proxy colliding.
#pragma once
#include <cstdint>

#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_FallDead final : public EnemyStateOf<EnemyFallDeadData, void> {
public:
    constexpr EnemyState_FallDead() : EnemyStateOf("FallDead", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_fall::FallDeadEnter(instance, layer);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_fall::FallDeadUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_fall::FallDeadHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_fall::FallDeadExit(instance, layer);
    }

    // The one type object.
    static const EnemyState_FallDead s_state;
};
inline constexpr EnemyState_FallDead EnemyState_FallDead::s_state{};
