// The "MeleeWrestleBrushedOff" state (base priority 2, data
// "EnemyAttackData", no payload): the target shook the grabbing enemy off.
// It plays the front or the rear brushed-off animation by the grab side and
// finishes the layer when it ends; a side without its animation plays
// nothing and waits for a message.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeWrestleBrushedOff final : public EnemyStateOf<EnemyAttackData, void> {
public:
    constexpr EnemyState_MeleeWrestleBrushedOff() : EnemyStateOf("MeleeWrestleBrushedOff", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // 368: 1.
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MeleeWrestleBrushedOff s_state;
};
inline constexpr EnemyState_MeleeWrestleBrushedOff EnemyState_MeleeWrestleBrushedOff::s_state{};
