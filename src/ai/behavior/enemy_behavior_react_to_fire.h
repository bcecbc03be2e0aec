// The "ReactToFire" behaviour (type id 48 once a built tree holds it): for
// 10 seconds after a fire hit (message 285 with a source and damage type 9)
// the enemy steps 948.15 units away from the fire's source, across its own
// up axis, with the movement tuning's fire definition. It joins its tree's
// message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/game_time.h"
#include "core/math/vector.h"

class EnemyBehavior_ReactToFire final : public EnemyBehaviorClass<EnemyBehavior_ReactToFire> {
public:
    static constexpr int32_t kFireDamageType = 9;
    static constexpr float kWindow = 10.0f;
    static constexpr float kStepAway = 948.15f;

    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    GameTime lastFireHit{};
    qel::Vector3 fireSource;
    qel::Vector3 stepAwayPoint;
};
