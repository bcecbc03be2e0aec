// The "Investigate" behaviour (type id 20 once a built tree holds it): keeps
// the point of interest a noise or a sensed target gives and runs its three
// children in order, InvestigateStart, InvestigateMove and InvestigateEnd,
// counting the finished ones so that the evaluation only offers the rest.
// Seeing the target ends the investigation at once; a new stimulus (another
// source, or the same one more than 1580.25 away) restarts it. It joins its
// tree's message list (193 stores the stimulus, 285 filters a hit).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_stimulus.h"

struct EnemyInvestigateTuning;

// The enemy's investigate tuning (the first component set along its chain
// that has one), or null.
const EnemyInvestigateTuning* FindInvestigateTuning(const Instance* instance);

class EnemyBehavior_Investigate final : public EnemyBehaviorClass<EnemyBehavior_Investigate> {
public:
    // A stimulus within this distance of the stored one, from the same
    // source, is the same stimulus.
    static constexpr float kSameStimulusDistance = 1580.25f;
    // How old (seconds of the enemy clock) a stored stimulus may be.
    static constexpr float kStimulusWindow = 30.0f;

    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;
    int32_t GetChildren(Instance* instance, EnemyBehavior** out) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    // The Investigate parent of a child node, or null.
    static EnemyBehavior_Investigate* ParentOf(const EnemyBehavior* child);

    StimulusRecord stimulus;
    int32_t childrenDone = 0;
    int32_t abandon = 0;
};
