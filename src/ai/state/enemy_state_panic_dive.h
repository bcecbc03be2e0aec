// The "PanicDive" state (base priority 3): the enemy throws itself aside with
// the dive animation of its bucket (1-8); when the dive ends it gets up
// (the record's get-up bit for the bucket) or, after a dive to the side,
// attacks a valid target with the record's attack. A blow (283) during a
// dive that gets up knocks it down; otherwise it releases the layer. While
// diving only the death states and, until a knock-down was asked, the
// airborne states may interrupt it. Its exit clears the panic record.
// Data "EnemyPanicData", payload "EnemyPanicSwitchData".
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicDive final : public EnemyStateOf<EnemyPanicData, EnemyPanicSwitchData> {
public:
    constexpr EnemyState_PanicDive() : EnemyStateOf("PanicDive", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_PanicDive s_state;
};
inline constexpr EnemyState_PanicDive EnemyState_PanicDive::s_state{};
