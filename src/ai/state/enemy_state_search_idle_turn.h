// The "SearchIdleTurn" state (base priority 0): a turn on the spot in the
// middle of a search, from the payload's plain set (its animated set when
// that is null); it leaves the search data it finds untouched and asks for
// "SearchIdle" again when the turn ends. Any request interrupts it.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_SearchIdleTurn final : public EnemyStateOf<EnemySearchIdleData, EnemyAnimTurnSwitchData> {
public:
    constexpr EnemyState_SearchIdleTurn() : EnemyStateOf("SearchIdleTurn", 0) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_SearchIdleTurn s_state;
};
inline constexpr EnemyState_SearchIdleTurn EnemyState_SearchIdleTurn::s_state{};
