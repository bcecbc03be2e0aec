// The "JumpLand" state: base priority 1, data "EnemyJumpData", no payload.
// The landing animation; then the route goes on (the next jump, or
// "MoveIdle"), or the state reports success.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpLand final : public EnemyStateOf<EnemyJumpData, void> {
public:
    constexpr EnemyState_JumpLand() : EnemyStateOf("JumpLand", 1) {}
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21, 24, 141: past the link and on along the route.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_JumpLand s_state;
};
inline constexpr EnemyState_JumpLand EnemyState_JumpLand::s_state{};
