// The "Search" behaviour (type id 53 once a built tree holds it): hunts for
// a target the enemy lost. It keeps a stimulus, a search centre, direction
// and radius and a side, and runs its four children in order, SearchStart,
// SearchToLastKnownPos, then SearchIdle and SearchToPossiblePos alternating
// for as long as the search runs; a new stimulus restarts the sequence. It
// joins its tree's message list (193 stores the stimulus, 285 filters a hit
// through the search tuning's list).
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_stimulus.h"

struct EnemySearchTuning;
struct EnemyHitFilter;
struct EnemySidestepComponent;
struct EnemyTarget;

// The enemy's search tuning / sidestep data (the first component set along
// its chain that has one), or null.
const EnemySearchTuning* FindSearchTuning(const Instance* instance);
const EnemySidestepComponent* FindSidestepTuning(const Instance* instance);
// The hit filter that holds now: while a Search is on the active chain the
// search tuning's, otherwise the enemy's own filter; null when missing.
const EnemyHitFilter* ENEMY_GetHitFilterList(const Instance* instance);

class EnemyBehavior_Search final : public EnemyBehaviorClass<EnemyBehavior_Search> {
public:
    static constexpr float kSameStimulusDistance = 1580.25f;

    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;
    int32_t GetChildren(Instance* instance, EnemyBehavior** out) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;
    bool WantsMessages() const override { return true; }

    // The Search parent of a child node, or null.
    static EnemyBehavior_Search* ParentOf(const EnemyBehavior* child);

    StimulusRecord stimulus;
    qel::Vector3 centre;
    qel::Vector3 direction;
    float radius = 0.0f;
    int32_t childrenDone = 0;
    uint8_t side = 0;
    uint8_t stopped = 0;
};

// The target a search follows: the first target when it is valid, else the
// sensed one.
const EnemyTarget& SearchTarget(const Instance* instance);

// One point the ground search may go to: where, its area value, and whether
// it was already searched.
struct SearchCandidate {
    qel::Vector3 point;
    int32_t area = 0;
    uint8_t used = 0;
};
struct SearchPositionResult {
    qel::Vector3 front;    // the best point in front on the chosen side
    int32_t frontArea = 0;
    qel::Vector3 other;    // the best of the others
    int32_t otherArea = 0;
};
// The ground search's choice among `count` candidates: used ones skipped,
// and, when `keepInside`, those outside the guard zones' outer radii; one
// whose distances to the enemy and the centre equal the near distance and
// the radius is skipped too. The nearest to `far` from the enemy wins, kept
// apart for the points in front of the centre on `side` and the others.
// True when either kept point has a non-zero area value.
bool FindPossibleSearchPosition(SearchPositionResult& out, const Instance* instance, const SearchCandidate* candidates,
                                int32_t count, const qel::Vector3& centre, const qel::Vector3& direction, float radius,
                                bool side, float nearDistance, float farDistance, bool keepInside);
// The candidates the enemy's position tracker offers within `radius` (at
// most `max`, never more than 200): the unclaimed tactical points around the
// enemy on its layer, those near a point the enemy searched or is on its
// way to marked used.
int32_t QuerySearchCandidates(const Instance* instance, SearchCandidate* out, int32_t max, float radius);
