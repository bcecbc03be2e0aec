// The "Nap_Nap" behaviour (type id 35 once a built tree holds it): keeps a
// napping enemy in the "Nap" state. It naps only with a nap tuning; a
// stimulus, messages 244 and 498 or a hit that does not kill wake it, unless
// it sleeps deeply (then only 244 with a positive wake value does). It joins
// its tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Nap_Nap final : public EnemyBehaviorClass<EnemyBehavior_Nap_Nap> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanContinue(Instance*) override { return awake == 0; }
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    // Query 399: 1, the enemy is in a nap branch.
    bool HandleQuery(uint32_t* result, Instance* instance, int32_t queryId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    uint8_t awake = 1;
    uint8_t deepSleep = 0;

private:
    void Wake() {
        if (deepSleep == 0) awake = 1;
    }
};
