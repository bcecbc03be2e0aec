// The "Idle" state (base priority 0): the resting state of the main layer. It
// plays idle animations drawn by weight from the enemy's idle record (or the
// one its payload names), changes them when a timed entry's duration has
// passed or an untimed one has finished, and keeps the enemy turned towards
// its current target with the record's animated turns. While the animation is
// busy or the running entry may not be interrupted only requests of priority
// 3 or more replace it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Idle final : public EnemyStateOf<EnemyIdleData, EnemyIdleSwitchData> {
public:
    constexpr EnemyState_Idle() : EnemyStateOf("Idle", 0) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21 and 141: an untimed entry ended; the next is chosen, or, when none
    // can play, the state reports its end.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    int32_t CurrentPriority(Instance* instance, int32_t layer) const override;

    // Draws and plays an idle animation of the data's record; false (nothing
    // changes) when there is none to play.
    static bool ChooseAndPlay(Instance* instance, EnemyIdleData& data);

    // The one type object.
    static const EnemyState_Idle s_state;
};
inline constexpr EnemyState_Idle EnemyState_Idle::s_state{};
