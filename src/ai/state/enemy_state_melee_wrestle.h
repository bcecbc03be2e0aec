// The "MeleeWrestle" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData"): a grab holds the target while both play their
// paired animations. It ends with its animation or the target's message 210
// (the partner let go), or turns into "MeleeWrestleBrushedOff" on 235.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeWrestle final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeWrestle() : EnemyAttackFamilyStateOf("MeleeWrestle", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    // A refused grab backs off at every update.
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // 368: 1.
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MeleeWrestle s_state;
};
inline constexpr EnemyState_MeleeWrestle EnemyState_MeleeWrestle::s_state{};
