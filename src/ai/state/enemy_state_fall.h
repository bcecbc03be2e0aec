// The "Fall" state: base priority 5, data "EnemyFallData", payload "EnemyFallSwitchData".
// A ballistic flight to the ground; lands into Land, hits walls into Splat.
#pragma once
#include <cstdint>

#include "ai/state/enemy_fall_states.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

// Forwards every step of a fall to the enemy_fall functions and adds only the name, the base
// priority and the data types. The one object is constant and serves all falling enemies, so
// whatever differs between them has to live in the instance or its layer data, not in a member
// here.
class EnemyState_Fall final : public EnemyStateOf<EnemyFallData, EnemyFallSwitchData> {
public:
    constexpr EnemyState_Fall() : EnemyStateOf("Fall", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_fall::FallEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_fall::FallUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_fall::FallHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t, const EnemyState* next, const EnemyStateSwitchRequest*) const override {
        enemy_fall::FallExit(instance, next);
    }
    int32_t RequestPriority(Instance* instance, int32_t, const EnemyState* requested,
                            const EnemyStateSwitchRequest*) const override {
        // The fall passes itself along with the requested state, so the answer can depend on both.
        return enemy_fall::FallRequestPriority(instance, this, requested);
    }

    // The one type object.
    static const EnemyState_Fall s_state;
};
inline constexpr EnemyState_Fall EnemyState_Fall::s_state{};
