// The "Despawn" behaviour (type id 14 once a built tree holds it): when a
// despawn is requested and the enemy stands at its destination facing the
// right way, plays the despawn animation; when that animation (and no other)
// finishes, the spawner is handed the despawn value and the companion and the
// enemy are removed. It joins its tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Despawn final : public EnemyBehaviorClass<EnemyBehavior_Despawn> {
public:
    int32_t GetPriority(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }
};
