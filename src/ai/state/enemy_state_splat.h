// The "Splat" state: base priority 5, data "EnemyPhysMoveData", payload "EnemySplatSwitchData".
// A fast fall into a wall: the splat plays, then the enemy falls on.
#pragma once
#include <cstdint>

#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Splat final : public EnemyStateOf<EnemyPhysMoveData, EnemySplatSwitchData> {
public:
    constexpr EnemyState_Splat() : EnemyStateOf("Splat", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_fall::SplatEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_fall::SplatUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_fall::SplatHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_fall::SplatExit(instance);
    }
    int32_t RequestPriority(Instance* instance, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        return enemy_fall::SplatRequestPriority(instance, this, requested);
    }

    // The one type object.
    static const EnemyState_Splat s_state;
};
inline constexpr EnemyState_Splat EnemyState_Splat::s_state{};
