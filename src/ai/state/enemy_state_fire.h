// The "Fire" state: base priority 2, data "EnemyAttackData", no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Fire final : public EnemyStateOf<EnemyAttackData, void> {
public:
    constexpr EnemyState_Fire() : EnemyStateOf("Fire", 2) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
    // The attack's contacts and its volumes switched on and off.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override {
        return ENEMY_HandleAttackMessage(instance, layer, message, false);
    }

    // The one type object.
    static const EnemyState_Fire s_state;
};
inline constexpr EnemyState_Fire EnemyState_Fire::s_state{};
