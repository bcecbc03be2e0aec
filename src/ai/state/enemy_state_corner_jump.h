// The "CornerJump" state: base priority 5, data "EnemyCornerData", no payload. The flight across
// the corner: straight over 10 units for a jumped link, else ballistic; the rotation blended onto
// the far surface; CornerJumpLand follows.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_CornerJump final : public EnemyStateOf<EnemyCornerData, void> {
public:
    constexpr EnemyState_CornerJump() : EnemyStateOf("CornerJump", 5) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    void Update(Instance* instance, int32_t layer) const override;
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override;

    // The one type object.
    static const EnemyState_CornerJump s_state;
};
inline constexpr EnemyState_CornerJump EnemyState_CornerJump::s_state{};
