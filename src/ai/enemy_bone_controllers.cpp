// The enemy's kind-128 bone controllers: the aim bone bent toward the aim
// target, the head turned toward a look target and the root pitched to the
// slope under the enemy (with its physics proxy).
#include <cmath>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_queries.h"
#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"
#include "physics/physics_proxy.h"

namespace {
using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kAimFadedOut = 0.001f;
// The look limits in radians: 45 degrees to either side, 60 down and 45 up.
constexpr float kLookYawLimit = 0.7853982f;
constexpr float kLookPitchDown = -1.0471976f;
constexpr float kLookPitchUp = 0.7853982f;
// One sixth per call at a blend rate of 1, so a full turn to or from a target takes about six
// calls.
constexpr float kLookBlendStep = 0.1666667f;
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kTiltRayFlags = 0x42C11AB;
constexpr float kTiltRayReach = 200.0f;
// These three stand in for an enemy without a proxy component.
constexpr float kDefaultProxyRadius = 100.0f;
constexpr float kDefaultProxyHeight = 448.0f;
constexpr float kDefaultProxyVerticalOffset = 64.0f;
constexpr int32_t kQueryAimBoneMatrix = 11;
const Vector3 kForward(0.0f, -1.0f, 0.0f, 0.0f);

// Matrices here keep the position in row 3; w is 0, so differences of such vectors stay pure
// directions.
Vector3 TranslationOf(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

void SetTranslation(Matrix4& m, const Vector3& v) {
    m.m[3][0] = v.x;
    m.m[3][1] = v.y;
    m.m[3][2] = v.z;
    m.m[3][3] = 1.0f;
}

// The facing of a yaw: (0, -1, 0) turned about z.
Vector3 FacingOfYaw(float yaw) { return Vector3(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f); }
// The yaw that turns (0, -1, 0) onto the horizontal part of `v`.
float YawOf(const Vector3& v) { return std::atan2(v.x, -v.y); }

// An exact comparison on purpose: only a rotation that is precisely the identity lets the head
// look skip its turn.
bool IsIdentity(const Quat& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

Instance* EnemyOf(uintptr_t data) { return reinterpret_cast<Instance*>(data); }

// The bone built from the animation's local rotation, composed with the
// parent's rotation; its translation is the local point in the parent frame.
void BuildAnimatedBone(Matrix4& bone, const AnimLocalPose& pose, const Matrix4& parent) {
    qel::Matrix4FromRotationVector(pose.rotation, bone);
    qel::Matrix4Multiply3x3(bone, parent, bone);
    Vector3 at;
    qel::Matrix4TransformPoint(at, parent, pose.translation);
    SetTranslation(bone, at);
}
}  // namespace

// Returns a pointer to the target's own direction field, so the next call may overwrite what it
// points at. Null means there is nothing to aim at, and the aim callback then leaves the animated
// bone alone.
const Vector3* EnemyAimTarget::GetDirection() {
    Vector3 at;
    switch (kind) {
    case kInstance: {
        Instance* other = target.Get();
        // The handle gives null once the instance can no longer be had; the aim then has no
        // direction.
        if (other == nullptr) return nullptr;
        at = other->position;
        // A target that names an aim bone is aimed at through it.
        if (const auto* matrix = reinterpret_cast<const Matrix4*>(INSTANCE_Query(other, kQueryAimBoneMatrix)))
            at = TranslationOf(*matrix);
        break;
    }
    case kPoint:
        at = point;
        break;
    case kDirection:
        // A direction given outright is returned as it stands, without being normalized or
        // measured from the bone.
        return &direction;
    default:
        return nullptr;
    }
    const Matrix4* from = ENEMY_GetBoneMatrix(owner, bone);
    if (from == nullptr) return nullptr;
    const Vector3 d(at.x - from->m[3][0], at.y - from->m[3][1], at.z - from->m[3][2], 0.0f);
    // For an offset of (30, 0, 40) the length is 50 and the direction (0.6, 0, 0.8).
    const float length = qel::Vector4Length(d);
    // A point at the bone itself has no direction.
    if (!(length > 0.0f) || !std::isfinite(length)) return nullptr;
    direction = d * (1.0f / length);
    return &direction;
}

// Bends the animated bone toward the aim target by the current weight, within the limits in the
// head bone data, then moves the weight on for the next call. Without a block, head data, aim flag
// or direction the bone keeps its plain animation.
uint32_t ENEMY_AimBoneCallback(BoneController*, AnimLocalPose& pose, Matrix4& parent, Matrix4& bone,
                               uintptr_t data) {
    // 1
    BuildAnimatedBone(bone, pose, parent);
    Instance* instance = EnemyOf(data);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return kBoneControllerKeepMatrix;
    // 2
    EnemyAnimDriver& driver = block->animDriver;
    const EnemyHeadBoneComponent* head = GetHeadBoneComponent(instance);
    if (head == nullptr || !(driver.flags & EnemyAnimDriver::kFlagAimOn)) return kBoneControllerKeepMatrix;
    const Vector3* direction = block->aimTarget.GetDirection();
    if (direction == nullptr) return kBoneControllerKeepMatrix;
    // 3: into the bone's frame (the transpose of its rotation).
    Matrix4 inverse;
    qel::Matrix4TransposeRotation(inverse, bone);
    Vector3 local;
    qel::Matrix4TransformVector(local, inverse, *direction);
    // 4
    Quat toward;
    // Both vectors are in the bone's frame, where kForward is the way the bone points, so the
    // result is the turn still missing.
    qel::QuatFromTwoVectors(toward, kForward, local);
    Quat weighted;
    // Weight 0 gives no turn and weight 1 the whole of it.
    qel::QuatSlerp(weighted, qel::kQuatIdentity, toward, driver.aimWeight);
    Vector3 turn;
    qel::QuatToRotationVector(turn, weighted);
    // 5
    const float length = qel::Vector3Length(turn);
    // A turn longer than half a circle is replaced by the shorter one the other way: length 4
    // wraps to about -2.283, and the negative factor reverses the axis.
    if (length > 3.14159265f) turn = turn * (qel::AngleWrapPi(length) / length);
    // 6
    float* axes[3] = {&turn.x, &turn.y, &turn.z};
    // Each component of the rotation vector is clamped on its own, with limits in degrees. For
    // limits of -30 and 30 a component of 0.8 becomes about 0.524.
    for (int32_t i = 0; i < 3; ++i) {
        const float low = static_cast<float>(head->aimLimits[i][0]) * kDegreesToRadians;
        const float high = static_cast<float>(head->aimLimits[i][1]) * kDegreesToRadians;
        *axes[i] = std::fmax(low, std::fmin(high, *axes[i]));
    }
    // 7: the turn is in the bone's own frame, so it goes before the bone.
    Matrix4 rotation;
    qel::Matrix4FromRotationVector(turn, rotation);
    // The position is set aside and written back after the product, so the bone turns in place.
    const Vector3 at = TranslationOf(bone);
    qel::Matrix4Multiply3x3(bone, bone, rotation);
    SetTranslation(bone, at);
    // 8
    const float weight = driver.aimWeight + driver.lastDelta * driver.aimSpeed;
    // The weight changes only after it was used, so this call still shows the old one. From 0.9 at
    // speed 2 and a step of 0.1 it would reach 1.1 and is held at 1.
    driver.aimWeight = std::fmax(0.0f, std::fmin(1.0f, weight));
    // The aim switches itself off only when it is fading, its speed is negative and hardly any
    // weight is left. An aim that is just starting from weight 0 is therefore not cut off.
    if ((driver.flags & EnemyAnimDriver::kFlagAimFading) && driver.aimSpeed < 0.0f && driver.aimWeight < kAimFadedOut)
        driver.flags &= ~EnemyAnimDriver::kFlagAimOn;
    return kBoneControllerKeepMatrix;
}

uint32_t ENEMY_HeadLookBoneCallback(BoneController*, AnimLocalPose& pose, Matrix4& parent, Matrix4& bone,
                                    uintptr_t data) {
    Instance* instance = EnemyOf(data);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 1
    qel::Matrix4FromRotationVector(pose.rotation, bone);
    qel::Matrix4Multiply3x3(bone, parent, bone);
    Vector3 headAt;
    qel::Matrix4TransformPoint(headAt, parent, pose.translation);
    // The bone matrix has to be complete on every path, so even without a block the animated
    // position is written.
    if (block == nullptr) {
        SetTranslation(bone, headAt);
        return kBoneControllerKeepMatrix;
    }
    EnemyAnimDriver& driver = block->animDriver;
    EnemyAnimDriver::HeadLook& look = driver.headLook;
    // Stored on each call, whether or not there is a target.
    look.headPosition = headAt;
    // 2
    const bool b5 = (driver.flags & EnemyAnimDriver::kFlagLookA) != 0;
    const bool b6 = (driver.flags & EnemyAnimDriver::kFlagLook6) != 0;
    const bool b7 = (driver.flags & EnemyAnimDriver::kFlagLookB) != 0;
    const Vector3* target = nullptr;
    float yawOffset = 0.0f;
    // Target A counts only when its flag stands alone; target B needs its flag and either flag 6
    // or no A flag. A and B together without flag 6 give no target, as does flag 6 without B.
    if (b5 && !b6 && !b7) {
        target = &look.targetA;
        yawOffset = look.yawOffsetA;
    } else if (b7 && (b6 || !b5)) {
        target = &look.targetB;
        yawOffset = look.yawOffsetB;
    }
    // 3
    if (target != nullptr) {
        const float facingYaw = instance->rotation.z;
        const Vector3 toTarget(target->x - headAt.x, target->y - headAt.y, target->z - headAt.z, 0.0f);
        // A target straight above or below the head has no yaw of its own.
        const bool overhead = toTarget.x == 0.0f && toTarget.y == 0.0f;
        float yaw = overhead ? 0.0f : qel::AngleWrapPi(YawOf(toTarget) - facingYaw);
        // The yaw is measured from the body's facing, so the head never turns more than 45 degrees
        // from it before the offset is applied.
        yaw = std::fmax(-kLookYawLimit, std::fmin(kLookYawLimit, yaw));
        float pitch = qel::AngleWrapPi(std::atan2(toTarget.z, qel::Vector3LengthXY(toTarget)));
        pitch = std::fmax(kLookPitchDown, std::fmin(kLookPitchUp, pitch));
        // The offset comes off after the clamp. Facing 6.2 with yaw 0.5 and no offset makes 6.7,
        // which wraps to about 0.417; a negative remainder gets a full turn added.
        float heading = std::fmod(yaw - yawOffset + facingYaw, kTwoPi);
        if (heading < 0.0f) heading += kTwoPi;
        const Vector3 flat = FacingOfYaw(heading);
        const Vector3 direction(flat.x * std::cos(pitch), flat.y * std::cos(pitch), std::sin(pitch), 0.0f);
        // Stays in place once the target is lost, so the head eases back from its last look and
        // does not snap.
        qel::QuatFromTwoVectors(look.targetRotation, FacingOfYaw(facingYaw), direction);
    }
    // 4
    const float step = target != nullptr ? kLookBlendStep : -kLookBlendStep;
    // Climbs with a target and falls without one, always within 0 to 1.
    look.blend = std::fmax(0.0f, std::fmin(1.0f, look.blend + look.blendRate * step));
    // 5: the look is a turn in the world, after the bone's own rotation.
    if (!IsIdentity(look.currentRotation) || !IsIdentity(look.targetRotation)) {
        // Recomputed from the identity each time, not added to the last result, so errors do not
        // build up; at blend 0 the turn is the identity again.
        qel::QuatSlerp(look.currentRotation, qel::kQuatIdentity, look.targetRotation, look.blend);
        Matrix4 turn;
        qel::Matrix4FromQuat(turn, look.currentRotation);
        qel::Matrix4Multiply3x3(bone, turn, bone);
    }
    // 6
    SetTranslation(bone, headAt);
    return kBoneControllerKeepMatrix;
}

// Pitches the root to the ground between a front and a rear probe, moves its offset to suit and
// gives the physics proxy the matching pose. If a probe misses or the data is unfit, the bone
// keeps its animated rotation and the proxy targets are left alone.
uint32_t ENEMY_GroundTiltBoneCallback(BoneController*, AnimLocalPose& pose, Matrix4&, Matrix4& bone,
                                      uintptr_t data) {
    constexpr uint32_t kBuildTheRest = 7;
    // 1
    qel::Matrix4FromRotationVector(pose.rotation, bone);
    Instance* instance = EnemyOf(data);
    const EnemyMovementComponent* movement = instance != nullptr ? GetMovementComponent(instance) : nullptr;
    if (movement == nullptr) return kBuildTheRest;
    const float front = movement->frontTiltProbe;
    const float rear = movement->rearTiltProbe;
    // The rear probe has to lie behind the front one; equal distances would give no slope to
    // measure, and NaN fails the test too.
    if (!(rear < front)) return kBuildTheRest;
    // 2
    const Vector3 facing = FacingOfYaw(instance->rotation.z);
    const Vector3 up(0.0f, 0.0f, kTiltRayReach, 0.0f);
    auto probe = [&](float distance, Vector3& out) {
        // Distances run along the facing, so a negative one lies behind the enemy. Each ray goes
        // from 200 above that point to 200 below it.
        const Vector3 at = instance->position + facing * distance;
        CollisionHit hit;
        if (!CollisionRayCast(kTiltRayFlags, at + up, at - up, hit, instance)) return false;
        out = hit.position;
        return true;
    };
    Vector3 frontHit, rearHit;
    if (!probe(front, frontHit) || !probe(rear, rearHit)) return kBuildTheRest;
    // 3
    Vector3 dir(frontHit.x - rearHit.x, frontHit.y - rearHit.y, frontHit.z - rearHit.z, 0.0f);
    if (!qel::Vector3CanNormalize(dir)) return kBuildTheRest;
    qel::Vector3Normalize(dir);
    // The arc cosine has no sign, so the heights supply it. Hits 100 apart along the facing with
    // the front 100 higher give +45 degrees; with the rear higher, -45.
    const float sign = rearHit.z > frontHit.z ? -1.0f : 1.0f;
    // A dot a rounding above 1 would give no angle.
    const float pitch = qel::SafeAcos(qel::Vector3Dot(facing, dir)) * sign;
    // 4
    qel::Matrix4RotateX(bone, std::sin(-pitch), std::cos(-pitch));
    // Saved before the tilt changes it, because the proxy needs the difference between the two.
    const Vector3 offsetBefore = pose.translation;
    Matrix4 tilt;
    qel::Matrix4RotateX(tilt, std::sin(-pitch), std::cos(-pitch));
    Vector3 turned;
    qel::Matrix4TransformVector(turned, tilt, pose.translation);
    pose.translation = Vector3(turned.x, turned.y, turned.z, pose.translation.w);
    // 5
    PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr) return kBuildTheRest;
    float radius = kDefaultProxyRadius, height = kDefaultProxyHeight, vertical = kDefaultProxyVerticalOffset;
    float forward = 0.0f, tiltAngle = 0.0f;
    if (const EnemyPhysicsProxyComponent* settings = GetPhysicsProxyComponent(instance)) {
        radius = settings->radius;
        height = settings->height;
        vertical = settings->verticalOffset;
        forward = settings->forwardOffset;
        tiltAngle = settings->tilt * kDegreesToRadians;
    }
    Quat orientation;
    // On level ground only the tilt from the data remains; a tilt of 90 degrees with a pitch of 30
    // leaves 60.
    qel::QuatFromAxisAngle(orientation, Vector3(1.0f, 0.0f, 0.0f, 0.0f), tiltAngle - pitch);
    proxy->SetTargetOrientation(orientation);
    const Vector3 change = pose.translation - offsetBefore;
    // Raises the centre so that the capsule's lower end keeps its height. The defaults give 100 +
    // 124 + 64 = 288; tilted by 90 degrees the straight part adds nothing, leaving 164.
    const float lift = radius + std::fabs(std::cos(tiltAngle)) * (height - 2.0f * radius) * 0.5f + vertical;
    // Forward is -y, hence the minus sign. Adding the root's shift keeps the proxy with the tilted
    // body.
    proxy->SetTargetOffset(Vector3(change.x, -forward + change.y, lift + change.z, 0.0f));
    return kBuildTheRest;
}
