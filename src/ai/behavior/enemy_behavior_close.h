// The "Close" behaviour (type id 9 once a built tree holds it): closes in on
// the target, at the slot reserved around it or at the point where a moving
// target will be met, kept inside the guard zone the close tuning names.
#pragma once

#include "ai/behavior/enemy_behavior.h"
#include "core/math/vector.h"

struct EnemyCloseCombatTiming;
struct EnemyMoveDef;

// The close tuning (the close-combat timing with a close-in movement
// definition), or null.
const EnemyCloseCombatTiming* FindCloseTuning(const Instance* instance);

class EnemyBehavior_Close final : public EnemyBehaviorClass<EnemyBehavior_Close> {
public:
    int32_t GetPriority(Instance* instance) override;
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool HandleQuery(uint32_t* result, Instance* instance, int32_t queryId, uintptr_t data) override;
    void Relocate(const qel::Vector3& offset) override;

    qel::Vector3 startPoint;
    qel::Vector3 goal;
    const EnemyMoveDef* moveDef = nullptr;
    float reachDistance = 0.0f;
};
