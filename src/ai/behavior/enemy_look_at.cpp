/*
 * Chooses the instance an enemy looks at, tests it against optional limits and starts or fades the
 * look-at blend to match. UpdateLookAt decides afresh on each call; the two blend functions only
 * set flags, rate and progress, and both tolerate being called again in the same state.
 */
#include "ai/behavior/enemy_look_at.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"

namespace {

constexpr float kDegrees = 0.0174533f;
constexpr uint32_t kSenseLookable = 0x80;

void Stop(EnemyDataBlock& block, float time) {
    LookAtBlendStop(block.senses.lookAtBlend, block.lookAtMode, time);
}

// Whether `target` lies within the limits seen from the enemy's frame.
bool WithinLimits(const Instance* instance, const Instance* target, const EnemyLookLimits& limits) {
    // The offset includes height, so the range is a 3D distance; comparing squares spares the
    // square root.
    const qel::Vector3 offset = target->position - instance->position;
    const float range = static_cast<float>(limits.range);
    if (!(qel::Vector3LengthSquared(offset) < range * range)) return false;
    qel::Matrix4 rotation, back;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    // The transpose of a rotation is its inverse, so it brings the world offset into the enemy's
    // own frame.
    qel::Matrix4TransposeRotation(back, rotation);
    qel::Vector3 local;
    qel::Matrix4TransformVector(local, back, offset);
    // The enemy faces -y: the yaw is the turn from there about its up axis.
    const float yaw = std::atan2(local.x, -local.y);
    // Height against horizontal distance keeps the pitch within 90 degrees either way, whatever
    // the yaw is.
    const float pitch = std::atan2(local.z, std::sqrt(local.x * local.x + local.y * local.y));
    return std::fabs(yaw) < static_cast<float>(limits.yawDegrees) * kDegrees &&
           std::fabs(pitch) < static_cast<float>(limits.pitchDegrees) * kDegrees;
}

}  // namespace

void LookAtBlendStart(EnemyLookAtBlend& blend, float time) {
    const bool running = (blend.flags & EnemyLookAtBlend::kRunning) != 0;
    const bool fading = (blend.flags & EnemyLookAtBlend::kFading) != 0;
    if (running && !fading) return;
    // The rate is the share of the blend per time unit: 20 gives 0.05, and the lower bound of 1
    // avoids a division by 0.
    blend.rate = 1.0f / std::max(time, 1.0f);
    if (!fading) blend.progress = 0.0f;
    blend.flags |= EnemyLookAtBlend::kRunning;
    blend.flags &= ~EnemyLookAtBlend::kFading;
}

void LookAtBlendStop(EnemyLookAtBlend& blend, int32_t& lookAtMode, float time) {
    // A blend that is not running returns before lookAtMode is touched.
    if ((blend.flags & EnemyLookAtBlend::kRunning) == 0) return;
    blend.flags |= EnemyLookAtBlend::kFading;
    lookAtMode = 3;
    blend.rate = -1.0f / std::max(time, 1.0f);
}

void UpdateLookAt(Instance* instance, const EnemyLookLimits* lookLimits) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const auto* tuning =
        ENEMY_FindComponentAs<EnemyLookAtTuning>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotLookAt);
    if (tuning == nullptr) {
        Stop(*block, 0.0f);
        return;
    }
    const float time = static_cast<float>(tuning->blendTime);
    Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr) {
        // With no instance for the current target, the noticed one is tried. A missing sense does
        // not rule it out.
        const EnemyTarget& sensed = block->targeting.noticed;
        const EnemySense* sense = sensed.sense.Get();
        target = sensed.GetInstance();
        if ((sense != nullptr && (sense->flags & kSenseLookable) == 0) || target == nullptr) {
            Stop(*block, time);
            return;
        }
    }
    // The limits apply to the target already chosen; a current target outside them stops the
    // look-at and does not fall back to the noticed one.
    if (lookLimits != nullptr && !WithinLimits(instance, target, *lookLimits)) {
        Stop(*block, time);
        return;
    }
    block->lookAtTarget.Set(target);
    block->lookAtMode = 1;
    block->lookAtParam = tuning->lookMode;
    LookAtBlendStart(block->senses.lookAtBlend, time);
}
