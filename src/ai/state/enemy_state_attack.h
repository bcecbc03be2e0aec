// The "Attack" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData"): a ranged attack aims. Entered with a payload it
// starts the attack's record; entered back from AttackTurn it keeps it and
// re-aims for a short window. It hands over to "Fire" once the aim holds (or
// the aim time is up, or a finishing message came), and to "AttackTurn" when
// the target lies too far to the side.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Attack final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_Attack() : EnemyAttackFamilyStateOf("Attack", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21, 141 and 192 (unless it names the enemy): the aim is over.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_Attack s_state;
};
inline constexpr EnemyState_Attack EnemyState_Attack::s_state{};
