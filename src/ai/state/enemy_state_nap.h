// The "Nap" state (base priority 1): a sleeping enemy plays its nap
// animation while its alertness meter falls (from full to empty in the nap
// record's time); once something has raised the meter above 0.99 of its
// maximum the meter is refilled and the enemy tells itself to wake (message
// 244, which the behaviours answer). Data "EnemyNapData", no payload.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_Nap final : public EnemyStateOf<EnemyNapData, void> {
public:
    constexpr EnemyState_Nap() : EnemyStateOf("Nap", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;

    // The one type object.
    static const EnemyState_Nap s_state;
};
inline constexpr EnemyState_Nap EnemyState_Nap::s_state{};

// A hit on an enemy: only a sleeper (meter maximum above 0, value 0 or
// below) reacts here. With the health tuning's kill-when-hit-asleep flag it
// is killed by the block's damage source; otherwise it is told it was woken
// by a hit (message 220) and, lying tilted (its up axis more than the tip
// angle off the world's), it falls over along its tilt.
void ENEMY_HandleNapDamage(Instance* instance, const qel::Vector3& hitDirection);
