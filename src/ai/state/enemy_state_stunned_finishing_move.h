// The "StunnedFinishingMove" state: base priority 4, data "EnemyStunnedFinishingMoveData", no
// payload. The enemy's side of a finishing move on it while stunned; the side that starts
// the move fills the data before the first update.
#pragma once
#include <cstdint>

#include "ai/state/enemy_melee_reactions.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_StunnedFinishingMove final : public EnemyStateOf<EnemyStunnedFinishingMoveData, void> {
public:
    constexpr EnemyState_StunnedFinishingMove() : EnemyStateOf("StunnedFinishingMove", 4) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    void Update(Instance* instance, int32_t layer) const override {
        enemy_melee_reaction::FinishingUpdate(instance, layer);
    }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_melee_reaction::FinishingHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_melee_reaction::FinishingExit(instance, layer);
    }

    // The one type object.
    static const EnemyState_StunnedFinishingMove s_state;
};
inline constexpr EnemyState_StunnedFinishingMove EnemyState_StunnedFinishingMove::s_state{};
