// The "StandToCrouch" state (base priority 1): plays the posture record's
// stand-to-crouch animation; when it ends the enemy is crouched, the layer is
// asked to stop and the state reports its end. It does not release its layer
// before that stop request, so its own priority (1) refuses the stop (which
// gets 0): the state stays current until a request of priority 1 or more
// replaces it, which the end report makes the behaviour tree choose. Kept so
// on purpose; CrouchToStand releases first.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_StandToCrouch final : public EnemyStateOf<EnemyPostureChangeData, EnemyCrouchSwitchData> {
public:
    constexpr EnemyState_StandToCrouch() : EnemyStateOf("StandToCrouch", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    // 21, 24 and 141: the animation ended.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_StandToCrouch s_state;
};
inline constexpr EnemyState_StandToCrouch EnemyState_StandToCrouch::s_state{};
