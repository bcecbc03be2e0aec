#include "ai/enemy_motion_history.h"

#include <cstdint>
#include <limits>

void EnemyMotionHistory::Record(const qel::Vector3& position, const qel::Vector3& velocity) {
    lastPosition = position;
    const int32_t capacity = history.capacity > 0 ? history.capacity : qel::VectorHistory::kMaxSamples;
    history.samples[history.count % capacity] = qel::Vector4(velocity);
    history.ComputeAverage();
    // The ring stays full once it was: the count only ever decides the slot.
    history.count = history.count < std::numeric_limits<int32_t>::max() - capacity ? history.count + 1
                                                                                     : capacity + history.count % capacity + 1;
}
