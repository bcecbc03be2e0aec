// The "MeleeStart" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData"): the enemy closes in with its start animation,
// for as long as that animation's root motion can carry it over the
// navigation mesh (never longer than the definition's maximum start time),
// then hands over to "MeleeAttack"; at once when the target stands in the
// attack's arc.
//
// The start time comes from a probe along the root motion. When that probe
// finds no area under the enemy, or the enemy does not stand over the area it
// finds, there is no end point to measure to: the maximum start time is kept,
// as for a zero root motion. A start animation whose length is 0 gives no
// speed to time the probe by and is treated the same way.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeStart final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeStart() : EnemyAttackFamilyStateOf("MeleeStart", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    // 21 and 141 hand over to MeleeAttack when there is no maximum start
    // time (not reported handled); the contacts and the volumes.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The start time the enemy's start animation gives (whole units, at
    // most the definition's maximum; 0 when the probed distance is under 6
    // units), or the maximum itself when the animation cannot time it.
    static int32_t StartTime(Instance* instance, const EnemyAttackDef* definition);

    // The one type object.
    static const EnemyState_MeleeStart s_state;
};
inline constexpr EnemyState_MeleeStart EnemyState_MeleeStart::s_state{};
