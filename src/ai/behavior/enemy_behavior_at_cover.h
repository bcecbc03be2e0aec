// The "AtCover" behaviour (type id 0 once a built tree holds it): the parent
// of what an enemy does at its cover point. It is never a candidate itself;
// its spot holds the cover point and the cover mode, which decides which of
// its children it allows (crouch, step out, step in, stand). It joins its
// tree's message list.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_cover_spot.h"

class EnemyBehavior_AtCover final : public EnemyBehaviorClass<EnemyBehavior_AtCover> {
public:
    int32_t GetPriority(Instance*) override { return -1; }
    int32_t GetActivePriority(Instance*) override { return -1; }
    bool CanEnter(Instance* instance) override;
    bool CanContinue(Instance* instance) override;
    void Update(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override;
    bool AllowChild(Instance* instance, EnemyBehavior* child, bool childActive) override;
    void Relocate(const qel::Vector3& offset) override { spot.point = spot.point + offset; }
    bool WantsMessages() const override { return true; }

    // The parent of `child` when it is an AtCover, else null.
    static EnemyBehavior_AtCover* ParentOf(const EnemyBehavior* child);

    CoverSpot spot;
};

// Crouched and in mode 0, 1, 2 or 5: 1 and 5 become 4, 2 becomes 3, with a
// crouch hold drawn from the at-cover data. Standing and in another mode:
// the stand-up rule.
void UpdateCoverMode(Instance* instance, CoverSpot& spot);
// The first mode at a spot: at the point and shielded, 4 crouched, else 1
// at a low cover, else 5; otherwise 3 crouched, else 2.
int32_t InitialCoverMode(const Instance* instance, const CoverSpot& spot);
// What the senses' two lateral widths go back to when the enemy leaves its
// cover.
extern float g_coverDefaultLateralWidth;
