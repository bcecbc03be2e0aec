// The "MoveHit" state: base priority 4, data "EnemyMoveHitData", payload "EnemyMoveHitSwitchData".
// The upper-body hit reaction beside the main layer's state: a directional
// hit animation in a slot above 0, a slide back and a turn.
#pragma once
#include <cstdint>

#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveHit final : public EnemyStateOf<EnemyMoveHitData, EnemyMoveHitSwitchData> {
public:
    constexpr EnemyState_MoveHit() : EnemyStateOf("MoveHit", 4) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_hit::MoveHitEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_hit::MoveHitUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_hit::MoveHitHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_hit::MoveHitExit(instance, layer);
    }
    bool CanRunOnLayer(Instance* instance, int32_t layer) const override {
        return enemy_hit::MoveHitCanRunOnLayer(instance, layer);
    }
    bool AllowsLayerChange(Instance* instance, int32_t layer) const override {
        return enemy_hit::MoveHitAllowsLayerChange(instance, layer);
    }

    // The one type object.
    static const EnemyState_MoveHit s_state;
};
inline constexpr EnemyState_MoveHit EnemyState_MoveHit::s_state{};
