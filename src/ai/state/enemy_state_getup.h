// The "Getup" state: base priority 5, data "EnemyPhysMoveData", payload "EnemyGetupSwitchData".
// Plays the get-up and rights the body, then releases its layer.
#pragma once
#include <cstdint>

#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Getup final : public EnemyStateOf<EnemyPhysMoveData, EnemyGetupSwitchData> {
public:
    constexpr EnemyState_Getup() : EnemyStateOf("Getup", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_fall::GetupEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_fall::GetupUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_fall::GetupHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_fall::GetupExit(instance);
    }

    // The one type object.
    static const EnemyState_Getup s_state;
};
inline constexpr EnemyState_Getup EnemyState_Getup::s_state{};
