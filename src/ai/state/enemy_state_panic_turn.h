// The "PanicTurn" state (base priority 3): a panicking enemy's turn on the
// spot, from the payload's animated set (its plain set when that is null); it
// leaves the panic data untouched and asks for "PanicIdle" when the turn
// ends. Requests below priority 3 cannot interrupt it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicTurn final : public EnemyStateOf<EnemyPanicData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_PanicTurn() : EnemyStateOf("PanicTurn", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_PanicTurn s_state;
};
inline constexpr EnemyState_PanicTurn EnemyState_PanicTurn::s_state{};
