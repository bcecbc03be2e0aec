// The "CornerWalkEnd" state: base priority 1, data "EnemyCornerData", no payload. The end animation
// of a walked corner; MoveIdle follows.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerWalkEnd final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerWalkEnd() : EnemyStateOf("CornerWalkEnd", 1) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_CornerWalkEnd s_state;
};
inline constexpr EnemyState_CornerWalkEnd EnemyState_CornerWalkEnd::s_state{};
