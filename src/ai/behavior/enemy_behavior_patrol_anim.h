// The "PatrolAnim" behaviour (type id 41 once a built tree holds it): plays
// the current waypoint's animation once the enemy has arrived there: the
// waypoint's own animation id through "HostAnimation", or an entry picked by
// weight from the patrol tuning's animation list. The animation counts as
// played when the chain commits to it.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"
#include "ai/enemy_object_data.h"

class EnemyBehavior_PatrolAnim final : public EnemyBehaviorClass<EnemyBehavior_PatrolAnim> {
public:
    bool CanEnter(Instance* instance) override;
    void Enter(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;

    const EnemyWeightedAnimEntry* anim = nullptr;   // the picked list entry
    int32_t animId = -1;                            // the waypoint's own animation
    int32_t valueC = 0;
    int32_t valueA = -1;                            // the duration (-1: until it ends)
    uint8_t pick = 1;
};
