// The "CornerAlign" state: base priority 1, data "EnemyCornerAlignData", payload
// "EnemyMoveCornerMoveSwitchData". Turns the enemy to face along the link, then requests the jump
// or the walk.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerAlign final : public EnemyStateOf<EnemyCornerAlignData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerAlign() : EnemyStateOf("CornerAlign", 1) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_CornerAlign s_state;
};
inline constexpr EnemyState_CornerAlign EnemyState_CornerAlign::s_state{};
