// The "Nap_Wake" behaviour (type id 36 once a built tree holds it): plays the
// nap tuning's wake animation once after Nap_Nap has told it (message 244).
// It joins its tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Nap_Wake final : public EnemyBehaviorClass<EnemyBehavior_Nap_Wake> {
public:
    void Init(Instance*) override { wakeRequested = 0; }
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance*, EnemyBehavior*, bool) override { wakeRequested = 0; }
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    uint8_t wakeRequested = 0;
};
