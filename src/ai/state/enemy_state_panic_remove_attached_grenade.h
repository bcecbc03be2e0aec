// The "PanicRemoveAttachedGrenade" state (base priority 3): the enemy tears
// off a grenade stuck to it, playing the panic record's grenade removal
// animation, and reports its end when that animation finishes. No data, no
// payload.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicRemoveAttachedGrenade final : public EnemyStateOf<void, void> {
public:
    constexpr EnemyState_PanicRemoveAttachedGrenade() : EnemyStateOf("PanicRemoveAttachedGrenade", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_PanicRemoveAttachedGrenade s_state;
};
inline constexpr EnemyState_PanicRemoveAttachedGrenade EnemyState_PanicRemoveAttachedGrenade::s_state{};
