// The "Animation" state (base priority 2): plays one requested animation on
// the main layer, first facing the payload's point when it names a turn rate
// (an animated turn pushed through "AnimatedTurn" when the angle is large,
// else a rotation), aligned by the controller when the payload asks, for its
// duration or, when that is negative, until the animation ends. Its own
// facing turn always gets through (priority 5).
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Animation final : public EnemyStateOf<EnemyAnimationData, EnemyAnimationSwitchData> {
public:
    constexpr EnemyState_Animation() : EnemyStateOf("Animation", 2) {}
    // Zeroed, with the copy's alignment at weight -1 and active.
    void ConstructData(EnemyStateDataRecord& record) const override;
    // Without a payload the data stays: the state resumes after its turn.
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_Animation s_state;
};
inline constexpr EnemyState_Animation EnemyState_Animation::s_state{};
