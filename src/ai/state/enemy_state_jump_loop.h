// The "JumpLoop" state: base priority 5, data "EnemyJumpData", no payload.
// The flight along the ballistic arc to the landing; while it flies only
// landing, falling, death, host and regenerate states may follow.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpLoop final : public EnemyStateOf<EnemyJumpData, void> {
public:
    constexpr EnemyState_JumpLoop() : EnemyStateOf("JumpLoop", 5) {}
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 213 landed, 286 hit an instance, 287 hit terrain.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_JumpLoop s_state;
};
inline constexpr EnemyState_JumpLoop EnemyState_JumpLoop::s_state{};
