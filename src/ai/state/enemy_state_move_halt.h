// The "MoveHalt" state: base priority 1, no data, payload "EnemyMoveHaltSwitchData".
// It drops the route, plays an optional stop animation and stays until replaced.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_MoveHalt final : public EnemyStateOf<void, EnemyMoveHaltSwitchData> {
public:
    constexpr EnemyState_MoveHalt() : EnemyStateOf("MoveHalt", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    // "SearchIdle" and "Idle" get 5, any other request 1.
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_MoveHalt s_state;
};
inline constexpr EnemyState_MoveHalt EnemyState_MoveHalt::s_state{};
