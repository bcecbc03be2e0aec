// The "MeleeAttack" state (base priority 2, data "EnemyAttackData", payload
// "EnemyAttackSwitchData"): the swing. It switches the hit volumes, scoots or
// lunges toward the target, aligns with it for a grab, and at the end of the
// swing turns into a wrestle, finishes the layer, or chains a follow-up. While
// it runs it keeps most requests out (RequestPriority).
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MeleeAttack final : public EnemyAttackFamilyStateOf<EnemyAttackData, EnemyAttackSwitchData> {
public:
    constexpr EnemyState_MeleeAttack() : EnemyAttackFamilyStateOf("MeleeAttack", 2) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // 353: the definition's slot class.
    bool Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    // Only an attack with definition flag 4, the deaths and the fade, the
    // fall, the landing, FinishAttack and Vaulted, and RegenerateDeath while
    // a linked instance's data exists replace the swing; else -1.
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_MeleeAttack s_state;
};
inline constexpr EnemyState_MeleeAttack EnemyState_MeleeAttack::s_state{};
