// The "HostAnimation" state (base priority 7, the highest): plays an
// animation taken from another instance's object (the host), for the
// payload's duration or until it ends (and then only while nothing holds
// host animations), when it releases its layer and asks it to stop; on
// leaving, the enemy is levelled to its yaw. One that reports its end may be
// interrupted by any movement or action (priority 1).
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_HostAnimation final : public EnemyStateOf<EnemyHostAnimationData, EnemyHostAnimationSwitchData> {
public:
    constexpr EnemyState_HostAnimation() : EnemyStateOf("HostAnimation", 7) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // Never handled: 21 and 141 end the playing, 148 and 285 release the layer.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t CurrentPriority(Instance* instance, int32_t layer) const override;

    // The one type object.
    static const EnemyState_HostAnimation s_state;
};
inline constexpr EnemyState_HostAnimation EnemyState_HostAnimation::s_state{};
