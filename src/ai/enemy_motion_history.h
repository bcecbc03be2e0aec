// An enemy's recent motion: the velocities of its last 15 post-moves in a
// ring, their average (the velocity others see of an enemy without a body),
// and its last position. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/math/vector_history.h"

struct Instance;

struct EnemyMotionHistory {
    explicit EnemyMotionHistory(Instance* instance) : owner(instance) {}

    // The position is kept, the velocity takes the ring's next slot and the
    // average is taken again over the samples so far (at most 15).
    void Record(const qel::Vector3& position, const qel::Vector3& velocity);
    qel::Vector3 Average() const { return qel::Vector3(history.average); }

    Instance* owner;
    // Its base vector is zero: only the samples make up the average.
    qel::VectorHistory history;
    qel::Vector3 lastPosition;
};

// The average of the enemy's motion history (its block's); zero without one.
qel::Vector3 ENEMY_GetMotionAverage(const Instance* enemy);
