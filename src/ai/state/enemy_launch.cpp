#include "ai/state/enemy_launch.h"

#include <cmath>

#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"

void ENEMY_Launch(Instance* instance, const qel::Vector3& velocity, int32_t, bool turnToFace,
                  float verticalAcceleration) {
    if (instance == nullptr) return;
    INSTANCE_SetVelocity(instance, qel::Vector3(velocity.x, velocity.y, velocity.z, 0.0f));
    INSTANCE_SetAcceleration(instance, qel::Vector3(0.0f, 0.0f, verticalAcceleration, 0.0f));
    // The facing is (0, -1, 0) turned by the yaw.
    if (turnToFace && (velocity.x != 0.0f || velocity.y != 0.0f))
        instance->rotation.z = std::atan2(velocity.x, -velocity.y);
}

bool ENEMY_SolveBallistic(const qel::Vector3& offset, float apexHeight, float gravity, qel::Vector3& velocity,
                          float& airTime) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z)) return false;
    if (!(apexHeight > 0.0f) || !(gravity > 0.0f) || !std::isfinite(apexHeight) || !std::isfinite(gravity))
        return false;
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
