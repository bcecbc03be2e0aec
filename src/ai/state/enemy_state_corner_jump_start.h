// The "CornerJumpStart" state: base priority 3, data "EnemyCornerData", payload
// "EnemyMoveCornerMoveSwitchData". The take-off: the landing probed on the far surface (a miss
// halts the enemy and reports a failure), the take-off animation; CornerJump follows.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJumpStart final : public EnemyStateOf<EnemyCornerData, EnemyMoveCornerMoveSwitchData> {
public:
    constexpr EnemyState_CornerJumpStart() : EnemyStateOf("CornerJumpStart", 3) {}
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
    static const EnemyState_CornerJumpStart s_state;
};
inline constexpr EnemyState_CornerJumpStart EnemyState_CornerJumpStart::s_state{};
