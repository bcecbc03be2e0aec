// The "Flank" behaviour (type id 15 once a built tree holds it): sends the
// enemy to a tactical point beside its target, on the side the side choice
// gives, claims it and keeps the flank delays of its cover-and-flank data.
// At cover it outranks the rest (75). A flank that arrives makes the
// enemy's Close and MoveBy behaviours redraw their delays (message 201).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_cover.h"

class EnemyBehavior_Flank final : public EnemyBehaviorClass<EnemyBehavior_Flank> {
public:
    static constexpr int32_t kAtCoverPriority = 75;
    void Init(Instance*) override { move.delay = 0; }
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    EnemyTacticalMove move;
};
