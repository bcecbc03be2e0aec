// An enemy's alertness meter: how awake it is while it naps. Its maximum is
// the health tuning's nap threshold; at 0 or below the enemy sleeps. The nap
// state lets it fall, disturbances raise it, and near its maximum the enemy
// wakes. Main thread only.
#pragma once

struct Instance;

class NapMeter {
public:
    // The maximum: the first health tuning's float at +12, 0 without one. A
    // maximum that is not a number counts as 0 (no sleeper).
    static float GetMax(const Instance* instance);
    float GetValue() const { return m_value; }
    // value = maximum.
    void Refill(const Instance* instance) { m_value = GetMax(instance); }
    // The value moves by `amount`, never above the maximum nor below 0.
    void Add(const Instance* instance, float amount);

private:
    float m_value = 0.0f;
};
