// An enemy's stun meter: the stun damage it has taken, with the damage and
// meter reduction that wait for the next flush. Main thread only.
#pragma once

struct Instance;

struct EnemyStunMeter {
    // value = max(value - amount, the stun data's floor (0 without one)).
    void Reduce(float amount);
    // The owner takes the pending damage (type 0, from itself) when it has a
    // health component, the meter drops by the pending reduction, and both
    // pending values are 0.
    void Flush();

    Instance* owner = nullptr;
    float value = 0.0f;
    float pendingDamage = 0.0f;
    float pendingReduction = 0.0f;
};
