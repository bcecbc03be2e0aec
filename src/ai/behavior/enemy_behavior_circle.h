// The "Circle" behaviour (type id 8 once a built tree holds it): moves a
// creature on an orbit round its target (or a fixed centre) from time to
// time, pausing between moves for a random whole number of seconds within
// the circle definition's bounds. It joins its tree's message list (201
// restarts the pause) and answers query 395 with the next circling move.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_placement.h"

// The pause of the movement tuning's circle definition: minimum + r mod
// (maximum - minimum) for a random r while the minimum lies below the
// maximum, else the minimum; 0 without a tuning.
int32_t CirclePauseSeconds(const EnemyBehaviorMoveTuning* tuning);

class EnemyBehavior_Circle final : public EnemyBehaviorClass<EnemyBehavior_Circle> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool HandleQuery(uint32_t* result, Instance* instance, int32_t queryId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    void RestartTimer(Instance* instance);

    CircleRecord record;
};
