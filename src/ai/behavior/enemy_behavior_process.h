// The evaluation of an enemy's tree: a camera-distance prioritised process
// of cost 1.0 in the phase-1 list "Behavior", constructed inside the enemy's
// data block right after its tree context. The evaluation is not built yet:
// a turn does nothing. Main thread only.
#pragma once

#include "ai/enemy_process.h"

struct Instance;

class EnemyBehaviorProcess : public EnemyCameraDistPrioritizedProcess {
public:
    explicit EnemyBehaviorProcess(Instance* owner) : EnemyCameraDistPrioritizedProcess(owner) { cost = 1.0f; }
    void Update() override {}
};
