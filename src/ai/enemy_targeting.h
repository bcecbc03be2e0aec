// Which instance an enemy fights: its targeting process in the list
// "Targeting" (phase 1, cost 1.0), with its four target records. Least form:
// the records hold no target yet, a turn does nothing and clearing the target
// empties the current record. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"

struct Instance;

class EnemySense;

struct EnemyTarget {
    qel::InstanceHandle instance;
    EnemySense* sense = nullptr;   // the record it is sensed through, or null
    int32_t score = 0;
};

class EnemyTargeting : public EnemyProcess {
public:
    static constexpr int32_t kTargets = 4;
    // Registers the process in "Targeting" (cost 1.0).
    explicit EnemyTargeting(Instance* owner);
    void Update() override {}
    // Changes to no target.
    void ClearTarget();
    Instance* CurrentTarget() const { return targets[0].instance.Get(); }
    // The override target (an alarm's): sensed through `sense` when a record
    // follows it, else an instance target, with its score.
    static constexpr int32_t kAlarmScore = 50;
    void SetOverrideTarget(Instance* instance, EnemySense* sense, int32_t score);
    Instance* OverrideTarget() const { return targets[3].instance.Get(); }

    EnemyTarget targets[kTargets];   // current, previous, noticed, override
};
