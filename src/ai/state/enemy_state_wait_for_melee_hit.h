// The "WaitForMeleeHit" state: base priority 3, data "EnemyWaitForMeleeData", payload
// "EnemyWaitForMeleeSwitchData". Holds the enemy, aligned to its attacker, until the
// attacker's hit arrives or the wait runs out.
#pragma once
#include <cstdint>

#include "ai/state/enemy_melee_reactions.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_WaitForMeleeHit final : public EnemyStateOf<EnemyWaitForMeleeData, EnemyWaitForMeleeSwitchData> {
public:
    constexpr EnemyState_WaitForMeleeHit() : EnemyStateOf("WaitForMeleeHit", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_melee_reaction::WaitEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override { enemy_melee_reaction::WaitUpdate(instance, layer); }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_melee_reaction::WaitHandleMessage(instance, layer, message);
    }

    // The one type object.
    static const EnemyState_WaitForMeleeHit s_state;
};
inline constexpr EnemyState_WaitForMeleeHit EnemyState_WaitForMeleeHit::s_state{};
