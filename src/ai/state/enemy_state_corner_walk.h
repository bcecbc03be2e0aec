// The "CornerWalk" state: base priority 3, data "EnemyCornerData", payload
// "EnemyMoveCornerMoveSwitchData". Walks the enemy round the corner onto the far surface, its
// orientation aligned there over the corner animation.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerWalk final : public EnemyStateOf<EnemyCornerData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerWalk() : EnemyStateOf("CornerWalk", 3) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_CornerWalk s_state;
};
inline constexpr EnemyState_CornerWalk EnemyState_CornerWalk::s_state{};
