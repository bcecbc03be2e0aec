// The "MeleeWindup" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData"): the optional build-up of a melee attack. It plays
// the windup animation while turning toward the target and hands over to
// "MeleeStart" when that animation ends (at once without one).
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeWindup final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeWindup() : EnemyAttackFamilyStateOf("MeleeWindup", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21 and 141 hand over to MeleeStart (not reported handled); the
    // attack's contacts and its volumes switched on and off.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MeleeWindup s_state;
};
inline constexpr EnemyState_MeleeWindup EnemyState_MeleeWindup::s_state{};
