// The "JumpStart" state: base priority 5, data "EnemyJumpData", payload
// "EnemyMoveSpecialMoveSwitchData". The take-off: the landing refined by
// probes, the take-off animation aligned to the take-off point; JumpLoop
// follows when it ends.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpStart final : public EnemyStateOf<EnemyJumpData, EnemyMoveSpecialMoveSwitchData> {
public:
    constexpr EnemyState_JumpStart() : EnemyStateOf("JumpStart", 5) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const override;
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    // 21, 24, 141: JumpLoop.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // Landing flags on a landing state; the pop when leaving the sequence.
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_JumpStart s_state;
};
inline constexpr EnemyState_JumpStart EnemyState_JumpStart::s_state{};
