// The "Puppet" behaviour (type id 44 once a built tree holds it): hands the
// enemy to scripted control while the game puts every enemy in puppet mode or
// the enemy's puppet request is set: it holds in the "Puppet" state, or
// walks (message 109) or runs (133) with the puppet tuning's movement
// definitions. The walk and run messages do not set the goal point the walk
// heads for; only a world shift (Relocate) moves it. It joins its tree's
// message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Puppet final : public EnemyBehaviorClass<EnemyBehavior_Puppet> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override { return GetPriority(instance); }
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    qel::Vector3 goalPoint;
    int32_t words[2] = {0, 0};
    const void* moveDef = nullptr;
    int32_t mode = 0;        // 0 hold in "Puppet", 1 walk to the goal point
    int32_t puppetPriority = -2;
};
