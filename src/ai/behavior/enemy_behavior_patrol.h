// The "Patrol" behaviour (type id 40 once a built tree holds it): the parent
// of PatrolAttack, PatrolAnim and PatrolMove. It notes the arrival at the
// current waypoint, advances the path once the waypoint's animation (if the
// tuning has an animation list) was played, raises the script's patrol-end
// event when a selection ends the patrol, stamps the path while it runs and
// turns the head towards a seen target. A seen target keeps it away for the
// tuning's resume delay (forced waypoints ignore that). It joins its tree's
// message list: messages 202 and 224 (the path was reset or re-pointed) make
// the enemy's next update release the committed chain.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_behavior.h"

class EnemyBehavior_Patrol final : public EnemyBehaviorClass<EnemyBehavior_Patrol> {
public:
    void Init(Instance* instance) override;
    int32_t GetPriority(Instance* instance) override;
    int32_t GetActivePriority(Instance* instance) override;
    void Update(Instance* instance) override;
    void Activate(Instance* instance, EnemyBehavior* leaf, bool newlyActive) override;
    bool Exit(Instance* instance, EnemyBehavior* oldLeaf, bool stateEnded, bool stateEndedFlag,
              EnemyBehavior* newLeaf, bool leaving) override;
    bool HandleMessage(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data) override;
    bool WantsMessages() const override { return true; }

    // The Patrol parent of a child node, or null.
    static EnemyBehavior_Patrol* ParentOf(const EnemyBehavior* child);
    // The arrival check of Update: the enemy within the stop distance of the
    // current waypoint makes it the arrived one. PatrolMove runs it too when
    // its move ends well, since the move's own end test (0.9 of the same
    // distance) may come before an evaluation saw the arrival; the Patrol
    // then stays the active leaf when the state ends (see Exit).
    void NoteArrival(Instance* instance);

    uint8_t advance = 0;
    Instance* instance = nullptr;
    int32_t animatedPoint = -1;   // the last waypoint whose animation was played
    int32_t arrivedPoint = -1;    // the waypoint the enemy last arrived at
};
