// The "JumpAlign" state: base priority 1, data "EnemyJumpAlignData", payload
// "EnemyMoveSpecialMoveSwitchData". It turns the enemy toward the jump
// before the take-off.
#pragma once
#include <cstdint>

#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"

class EnemyState_JumpAlign final : public EnemyStateOf<EnemyJumpAlignData, EnemyMoveSpecialMoveSwitchData> {
public:
    constexpr EnemyState_JumpAlign() : EnemyStateOf("JumpAlign", 1) {}
    void ConstructData(EnemyStateDataRecord& record) const override;
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override;
    void TranslateSwitchData(EnemyStateSwitchBuffer& buffer, const qel::Vector3& offset) const override;
    // The payload copied; an animated turn, or the align animation.
    void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
               const EnemyStateSwitchRequest* switchInfo) const override;
    // Turns until it faces the jump, then JumpStart.
    void Update(Instance* instance, int32_t layer) const override;
    // 21, 24, 141: the turn animation ended: JumpStart.
    bool HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const override;
    // Leaving the sequence pops the data pushed below it.
    void Exit(Instance* instance, int32_t layer, const EnemyState* next,
              const EnemyStateSwitchRequest* switchInfo) const override;

    // The one type object.
    static const EnemyState_JumpAlign s_state;
};
inline constexpr EnemyState_JumpAlign EnemyState_JumpAlign::s_state{};
