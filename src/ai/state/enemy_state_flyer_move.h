// The "FlyerMove" state: base priority 1, data "EnemyMoveData", payload "EnemyMoveSwitchData".
// Least form: the locomotion family's data and messages; its flight comes with the flyer's own code.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"

class EnemyState_FlyerMove final : public EnemyLocomotionStateOf<EnemyMoveSwitchData, true> {
public:
    constexpr EnemyState_FlyerMove() : EnemyLocomotionStateOf("FlyerMove", 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_FlyerMove s_state;
};
inline constexpr EnemyState_FlyerMove EnemyState_FlyerMove::s_state{};
