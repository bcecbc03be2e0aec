// The "MoveMeleeAttack" state (base priority 2 on the upper-body layer, data
// "EnemyMoveAttackData", payload "EnemyMoveAttackSwitchData"): a swing while
// the legs walk. Its hit is timed (window B) unless the swing's animation
// carries hit-volume events, whose contacts then strike. It never sets
// window A itself: it swings again only while a window A an earlier
// upper-body state set lasts, so a freshly built record asks for
// "FinishMoveAttack" on its first update.
#pragma once
#include <cstdint>

#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveMeleeAttack final : public EnemyAttackFamilyStateOf<EnemyMoveAttackData, EnemyMoveAttackSwitchData> {
public:
    constexpr EnemyState_MoveMeleeAttack() : EnemyAttackFamilyStateOf("MoveMeleeAttack", 2) {}
    bool CanRunOnLayer(Instance* instance, int32_t layer) const override;
    bool AllowsLayerChange(Instance* instance, int32_t layer) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_MoveMeleeAttack s_state;
};
inline constexpr EnemyState_MoveMeleeAttack EnemyState_MoveMeleeAttack::s_state{};
