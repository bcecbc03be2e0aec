// The "AdrenalineMeleeHit" state: base priority 4, data "EnemyAdrenalineMeleeHitData", payload
// "EnemyAdrenalineMeleeHitSwitchData". The enemy's side of an attacker's special melee hit.
#pragma once
#include <cstdint>

#include "ai/state/enemy_melee_reactions.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

// Holds no logic and no per-enemy members: each override passes the instance and layer to a
// function in enemy_melee_reaction, so one constant object can serve all enemies. Enter also hands
// on the payload view, and HandleMessage returns the callee's answer. The neighbouring states and
// Exit's payload are dropped, so the reaction code cannot depend on them.
class EnemyState_AdrenalineMeleeHit final : public EnemyStateOf<EnemyAdrenalineMeleeHitData, EnemyAdrenalineMeleeHitSwitchData> {
public:
    constexpr EnemyState_AdrenalineMeleeHit() : EnemyStateOf("AdrenalineMeleeHit", 4) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest* payload) const override {
        enemy_melee_reaction::AdrenalineEnter(instance, layer, payload);
    }
    void Update(Instance* instance, int32_t layer) const override {
        enemy_melee_reaction::AdrenalineUpdate(instance, layer);
    }
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return enemy_melee_reaction::AdrenalineHandleMessage(instance, layer, message);
    }
    void Exit(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        enemy_melee_reaction::AdrenalineExit(instance, layer);
    }

    // The one type object.
    static const EnemyState_AdrenalineMeleeHit s_state;
};
// Defined after the class because a member of the class's own type cannot be initialised while the
// class is incomplete; inline lets all including files share one object.
inline constexpr EnemyState_AdrenalineMeleeHit EnemyState_AdrenalineMeleeHit::s_state{};
