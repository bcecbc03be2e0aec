// The "PanicIdle" state (base priority 3): a panicking enemy cowers on the
// spot for the panic record's span, playing the panic idle animation after a
// short random delay, and turns to a random yaw now and then (through
// "PanicTurn" when the record has usable panic turns). A payload starts the
// panic; without one (back from a turn) it keeps the panic's span and plays
// at once. Data "EnemyPanicData", payload "EnemyPanicSwitchData".
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_PanicIdle final : public EnemyStateOf<EnemyPanicData, EnemyPanicSwitchData> {
public:
    constexpr EnemyState_PanicIdle() : EnemyStateOf("PanicIdle", 3) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void PreUpdate(Instance* instance, int32_t layer) const override;
    void Update(Instance* instance, int32_t layer) const override;

    // The one type object.
    static const EnemyState_PanicIdle s_state;
};
inline constexpr EnemyState_PanicIdle EnemyState_PanicIdle::s_state{};
