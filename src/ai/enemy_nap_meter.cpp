/*
 * Changes the meter within 0 and the instance's nap threshold, which GetMax reads afresh on each
 * call.
 */
#include "ai/enemy_nap_meter.h"

#include <cmath>

#include "ai/enemy_components.h"

float NapMeter::GetMax(const Instance* instance) {
    const EnemyHealthComponent* health = GetHealthDataComponent(instance);
    if (health == nullptr || std::isnan(health->napThreshold)) return 0.0f;
    return health->napThreshold;
}

void NapMeter::Add(const Instance* instance, float amount) {
    if (std::isnan(amount)) return;
    const float max = GetMax(instance);
    // With a threshold of -5 the upper bound is 0.
    m_value = std::fmin(std::fmax(m_value + amount, 0.0f), std::fmax(max, 0.0f));
}
