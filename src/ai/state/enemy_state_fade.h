// The "Fade" state: base priority 5, data "EnemyFadeData", payload "EnemyFadeSwitchData". Least
// form: the interface's defaults until its own code fills it. Its own code adds its
// RequestPriority.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Fade final : public EnemyStateOf<EnemyFadeData, EnemyFadeSwitchData> {
public:
    constexpr EnemyState_Fade() : EnemyStateOf("Fade", 5) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_Fade s_state;
};
inline constexpr EnemyState_Fade EnemyState_Fade::s_state{};
