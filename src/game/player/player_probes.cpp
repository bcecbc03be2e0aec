// The player's ray probes measured in a frame, and the selection of its
// instance's animated model records.
#include <cmath>

#include "core/math/matrix.h"
#include "game/player/player_manager.h"
#include "instance/model/animated_model.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"

namespace {

// Measures distances along a frame's local z axis with collision rays, and prepares the pose
// buffers of one range of the instance's animated models while releasing the rest.
constexpr uint32_t kRayProbeFlags = 0x2C19E7;

}  // namespace

float Player::RayProbeInFrame(const qel::Matrix4& frame, float length, float startHeight) const {
    CollisionRayRecord ray;
    qel::Matrix4TransformPoint(ray.start, frame, qel::Vector3(0.0f, 0.0f, startHeight));
    qel::Matrix4TransformPoint(ray.end, frame, qel::Vector3(0.0f, 0.0f, length));
    if (!CollisionRayQuery(kRayProbeFlags, ray, m_instance)) return length;
    // On a hit the distance runs from the frame's origin, not from the ray's start: in an unscaled
    // frame, startHeight 20 and a hit at local z 60 give 60, not 40.
    const float x = ray.end.x - frame.m[3][0], y = ray.end.y - frame.m[3][1], z = ray.end.z - frame.m[3][2];
    return std::sqrt(x * x + y * y + z * z);
}

float Player::RayProbeAtPoint(const qel::Vector3& point, float length, float startHeight) const {
    qel::Matrix4 frame;
    qel::Matrix4SetIdentity(frame);
    qel::Matrix4SetTranslation(frame, point);
    return RayProbeInFrame(frame, length, startHeight);
}

void Player::SelectAnimatedModels(int32_t first, int32_t count) {
    Instance* instance = m_instance;
    if (instance == nullptr || instance->animatedModels == nullptr || instance->animatedModelCount <= 0) return;
    const int32_t n = instance->animatedModelCount;
    // Only the records that exist: a range past the array is cut at its end.
    const int32_t begin = first < 0 ? 0 : (first > n ? n : first);
    // The sum is 64-bit so a huge count cannot overflow. With 5 records, first 3 and count 4, the
    // range 3 to 7 is cut to 3 to 5. A count of zero or less selects nothing, and every record is
    // released.
    const int64_t endWide = static_cast<int64_t>(begin) + (count > 0 ? count : 0);
    const int32_t end = endWide > n ? n : static_cast<int32_t>(endWide);
    for (int32_t i = 0; i < begin; ++i) AnimatedModel_Release(&instance->animatedModels[i], 0);
    for (int32_t i = end; i < n; ++i) AnimatedModel_Release(&instance->animatedModels[i], 0);
    for (int32_t i = begin; i < end; ++i) InitModelPoseBuffers(&instance->animatedModels[i]);
    instance->flags2 |= kInstanceFlag2ModelSet;
}
