// The "PanicRemoveAttachedGrenade" state: base priority 3, no data, no payload. Least form: the
// interface's defaults until its own code fills it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicRemoveAttachedGrenade final : public EnemyStateOf<void, void> {
public:
    constexpr EnemyState_PanicRemoveAttachedGrenade() : EnemyStateOf("PanicRemoveAttachedGrenade", 3) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}

    // The one type object.
    static const EnemyState_PanicRemoveAttachedGrenade s_state;
};
inline constexpr EnemyState_PanicRemoveAttachedGrenade EnemyState_PanicRemoveAttachedGrenade::s_state{};
