/*
 * Splits a flight into a climb to its apex and a fall to the target, then derives the launch
 * velocity from the two times.
 */
#include "ai/state/enemy_launch.h"

#include <cmath>


bool ENEMY_SolveBallistic(const qel::Vector3& offset, float apexHeight, float gravity, qel::Vector3& velocity,
                          float& airTime) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) return false;
    if (!(apexHeight > 0.0f) || !(gravity > 0.0f) || !std::isfinite(apexHeight) || !std::isfinite(gravity))
        return false;
    // Offset z 3, apex 1 and gravity 2 give rise 4, fall 1, times 2 and 1, and an upward speed of
    // 4.
    const float rise = apexHeight + (offset.z > 0.0f ? offset.z : 0.0f);
    const float fall = rise - offset.z;
    const float up = std::sqrt(2.0f * rise / gravity);
    const float down = std::sqrt(2.0f * fall / gravity);
    const float time = up + down;
    if (!(time > 0.0f) || !std::isfinite(time)) return false;
    velocity = qel::Vector3(offset.x / time, offset.y / time, gravity * up, 0.0f);
    airTime = time;
    return true;
}
