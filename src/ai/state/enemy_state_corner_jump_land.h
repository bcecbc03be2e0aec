// The "CornerJumpLand" state: base priority 1, data "EnemyCornerData", no payload. The landing
// animation on the far surface; MoveIdle follows.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJumpLand final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerJumpLand() : EnemyStateOf("CornerJumpLand", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_CornerJumpLand s_state;
};
inline constexpr EnemyState_CornerJumpLand EnemyState_CornerJumpLand::s_state{};
