// The "SearchIdle" state (base priority 0): a searching enemy stands, looks
// around and plays search animations for a while. It faces a given point or
// keeps its heading, turns by a random angle to a random side at random
// intervals (through "SearchIdleTurn" when its movement definition has plain
// turns), and reports its end when its search time is over or, untimed,
// when its animation finishes. Data "EnemySearchIdleData", payload
// "EnemySearchIdleSwitchData"; without a payload (back from a turn) it keeps
// the data's search times.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_SearchIdle final : public EnemyStateOf<EnemySearchIdleData, EnemySearchIdleSwitchData> {
public:
    constexpr EnemyState_SearchIdle() : EnemyStateOf("SearchIdle", 0) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    int32_t CurrentPriority(Instance*, int32_t) const override { return priority; }

    // The random draws of a search record: a turn interval (clock units) and
    // a turn angle (degrees), max - r % (max - min), or max when the bounds
    // are equal or reversed.
    static int32_t DrawInRange(int32_t min, int32_t max, uint32_t r);

    // The one type object.
    static const EnemyState_SearchIdle s_state;
};
inline constexpr EnemyState_SearchIdle EnemyState_SearchIdle::s_state{};
