// The "CrouchToStand" state (base priority 2): plays the posture record's
// crouch-to-stand animation (at its byte 8); when it ends the layer is
// released and asked to stop, the end is reported and the enemy no longer
// crouches. Until then requests of priority 2 or less are refused.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CrouchToStand final : public EnemyStateOf<EnemyPostureChangeData, EnemyCrouchSwitchData> {
public:
    constexpr EnemyState_CrouchToStand() : EnemyStateOf("CrouchToStand", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // The requested state's priority when the layer is released or it is
    // above 2; otherwise -1.
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_CrouchToStand s_state;
};
inline constexpr EnemyState_CrouchToStand EnemyState_CrouchToStand::s_state{};
