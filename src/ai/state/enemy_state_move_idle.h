// The "MoveIdle" state: base priority 1, data "EnemyMoveData", payload "EnemyMoveSwitchData".
// It decides between stepping, walking, turning, links and success.
#pragma once
#include <cstdint>

#include "ai/state/enemy_locomotion.h"

class EnemyState_MoveIdle final : public EnemyLocomotionStateOf<EnemyMoveSwitchData, false> {
public:
    constexpr EnemyState_MoveIdle() : EnemyLocomotionStateOf("MoveIdle", 1) {}
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    // "SearchIdle" and "Idle" get 5, any other request 1.
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;
    void TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;

    // The one type object.
    static const EnemyState_MoveIdle s_state;
};
inline constexpr EnemyState_MoveIdle EnemyState_MoveIdle::s_state{};
