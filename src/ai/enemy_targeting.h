// Which instance an enemy fights: its targeting process in the list
// "Targeting" (phase 1, cost 1.0), with its four target records. Least form:
// the records hold no target yet, a turn does nothing and clearing the target
// empties the current record. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "ai/game_time.h"
#include "core/math/vector.h"

struct Instance;

class EnemySense;

// A target the enemy senses, an instance it was given, or a stored point.
// Least form: the position is the target instance's (a sensed one's without
// an instance of its own: the instance its record follows).
struct EnemyTarget {
    static constexpr int32_t kSensed = 0;
    static constexpr int32_t kInstance = 1;
    static constexpr int32_t kPoint = 2;

    int32_t kind = kInstance;
    qel::InstanceHandle instance;
    EnemySense* sense = nullptr;   // the record it is sensed through, or null
    int32_t score = 0;
    GameTime lastDamaged{};   // when this target last damaged the enemy
    // Sensed: while its record follows a target (the target's own instance
    // when the record names one, so a record taken over by another target
    // no longer counts); an instance: while it lives; a point: always; any
    // other kind: never.
    bool IsValid() const;
    // False (out unchanged) without a target instance.
    bool GetPosition(qel::Vector3& out) const;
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
    // Damage from `source` adds threat by the targeting parameters (nothing
    // unless they enable it): the holder's own damage adds to its value;
    // another source takes over when the value is below its threat (keeping
    // the difference), else the value drops by it; without a holder the
    // source becomes it.
    void AddDamageThreat(Instance* source, float amount);
    // The override target (an alarm's): sensed through `sense` when a record
    // follows it, else an instance target, with its score.
    static constexpr int32_t kAlarmScore = 50;
    void SetOverrideTarget(Instance* instance, EnemySense* sense, int32_t score);
    Instance* OverrideTarget() const { return targets[3].instance.Get(); }

    EnemyTarget targets[kTargets];   // current, previous, noticed, override
    qel::InstanceHandle threatHolder;
    float threatValue = 0.0f;
};
