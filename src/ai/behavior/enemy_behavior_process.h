// The evaluation of an enemy's tree: a camera-distance prioritised process
// of cost 1.0, constructed inside the enemy's data block right after its tree
// context and registered in the phase-1 list "Behavior" as it is built. Frame
// skipping by camera distance, ShouldRun, AfterUpdate and Skipped are the
// base's. Main thread only.
#pragma once

#include "ai/enemy_process.h"

struct Instance;

class EnemyBehaviorProcess : public EnemyCameraDistPrioritizedProcess {
public:
    explicit EnemyBehaviorProcess(Instance* owner);
    // The owner, while it lives and has an enemy data block, evaluates its
    // tree.
    void Update() override;
};
