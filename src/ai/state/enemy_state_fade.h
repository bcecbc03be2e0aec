// The "Fade" state: base priority 5, data "EnemyFadeData", payload "EnemyFadeSwitchData".
// The body fades out (gradually or at once) over the death data's fade time
// and the enemy is removed at its end; nothing replaces a fading enemy.
#pragma once
#include <cstdint>

#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Fade final : public EnemyStateOf<EnemyFadeData, EnemyFadeSwitchData> {
public:
    constexpr EnemyState_Fade() : EnemyStateOf("Fade", 5) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* info) const override {
        enemy_death::FadeEnter(instance, layer, info);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_death::FadeUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t, const EnemyMessage& message) const override {
        return DEATH_FilterMessage(instance, message);
    }
    int32_t RequestPriority(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        return -1;
    }

    // The one type object.
    static const EnemyState_Fade s_state;
};
inline constexpr EnemyState_Fade EnemyState_Fade::s_state{};
