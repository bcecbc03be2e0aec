#include "ai/character_motion.h"

#include "ai/enemy_data_block.h"
#include "ai/enemy_motion_history.h"
#include "instance/record/instance.h"

qel::Vector3 INSTANCE_GetCharacterMotion(const Instance* instance) {
    if (instance == nullptr) return qel::Vector3();
    // An enemy's motion is its block's recent motion.
    if (ENEMY_GetData(instance) != nullptr) return ENEMY_GetMotionAverage(instance);
    const float* v = &instance->motion[kInstanceMotionVelocity];
    return qel::Vector3(v[0], v[1], v[2], 0.0f);
}

void INSTANCE_ClampDeceleration(Instance* instance, float x, float y, float z) {
    if (instance == nullptr) return;
    const float target[3] = {x, y, z};
    float* v = &instance->motion[kInstanceMotionVelocity];
    float* a = &instance->motion[kInstanceMotionGravity];
    for (int32_t i = 0; i < 3; ++i) {
        // Past the target: the acceleration points back toward it and the
        // velocity is already on its far side.
        const bool past = (a[i] > 0.0f && v[i] > target[i]) || (a[i] < 0.0f && v[i] < target[i]);
        if (!past) continue;
        v[i] = target[i];
        a[i] = 0.0f;
    }
}
