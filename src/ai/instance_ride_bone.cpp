/*
 * Carries a rider along with the platform bone it stands on. The ride record keeps the rider's
 * rotation and offset in the bone's frame: first contact writes it, and later calls add the
 * rider's own movement, turn it back into a world position and heading, and take the difference as
 * this frame's shift. A player takes the change in the platform's carry instead. The flags decide
 * whether the shift is applied, whether bone matrices follow and whether a message is posted.
 */
#include "ai/instance_ride_bone.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "anim/limb_lock_controller.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_ground.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"

namespace {

// For movement this is scaled by the rider's distance from the origin, because float spacing grows
// with it: at 10000 units, own moves up to about 0.12 count as rounding. Turns are tested against
// it unscaled, in radians.
constexpr float kMoveEpsilon = 1.1920928955078125e-05f;
constexpr float kYawChangeLimit = 1.5707963705062866f;
constexpr int32_t kMessageRode = 457;
constexpr uint16_t kFootTriggers[2] = {50, 51};

qel::Vector3 Sub(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
qel::Vector3 Add(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool IsZero(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

qel::Matrix4 Rotation(const qel::Vector3& angles) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, angles);
    return m;
}

// v in the frame of the rotation rows (times the transposed rotation).
qel::Vector3 IntoFrame(const qel::Vector3& v, const qel::Matrix4& r) {
    // The rows are the bone's axes, so each component is a dot product with one of them: with row
    // 0 = (0, 1, 0), v = (0, 5, 0) gets x = 5.
    return qel::Vector3(v.x * r.m[0][0] + v.y * r.m[0][1] + v.z * r.m[0][2],
                        v.x * r.m[1][0] + v.y * r.m[1][1] + v.z * r.m[1][2],
                        v.x * r.m[2][0] + v.y * r.m[2][1] + v.z * r.m[2][2]);
}

// The rider's rotation relative to the bone's: rider x inverse(bone).
void RelativeRotation(qel::Matrix4& relative, const qel::Vector3& riderAngles, const qel::Matrix4& bone) {
    qel::Matrix4 inverse;
    qel::Matrix4TransposeRotation(inverse, bone);
    // Assigning the product replaces the whole matrix, so the offset in its fourth row is saved
    // here and put back.
    const qel::Vector3 keep(relative.m[3][0], relative.m[3][1], relative.m[3][2]);
    qel::Matrix4 product;
    qel::Matrix4Multiply3x3(product, Rotation(riderAngles), inverse);
    relative = product;
    qel::Matrix4SetTranslation(relative, keep);
}

qel::Vector3 RelativePosition(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

uint32_t RideHook(Instance* platform, Instance* rider, const Geometry* geometry, const qel::Vector3& groundPoint,
                  uint32_t flags) {
    const InstancePrimitive* primitive = PHYSOBJ_GeometryPrimitive(geometry);
    // No primitive gives bone -1, which INSTANCE_RideBone refuses.
    const int32_t bone = primitive != nullptr ? primitive->segment : -1;
    return INSTANCE_RideBone(platform, rider, bone, groundPoint, flags);
}

}  // namespace

// Returns 0 for refused input before anything is written, so the rider and its ride record stay as
// they were. Otherwise prevPosition and prevRotation must still hold the state from before the
// rider's own movement, since that movement is measured from them.
uint32_t INSTANCE_RideBone(Instance* platform, Instance* rider, int32_t boneIndex, const qel::Vector3& groundPoint,
                           uint32_t flags) {
    // 1
    if (platform == nullptr || rider == nullptr || platform == rider || boneIndex < 0 ||
        platform->boneMatrices == nullptr || boneIndex >= INSTANCE_GetBoneCount(platform))
        return 0;
    const qel::Matrix4& bone = platform->boneMatrices[boneIndex];
    const qel::Vector3 bonePosition(bone.m[3][0], bone.m[3][1], bone.m[3][2]);
    // 2
    const float frame = gGT.frameTime;
    const auto* body = static_cast<const Body*>(platform->rigidBody);
    const qel::Vector3 velocity = body != nullptr ? body->GetPointVelocity(rider->position)
                                                  : INSTANCE_GetBonePointVelocity(rider->position, platform, boneIndex, frame);
    const qel::Vector3 carry(velocity.x * frame, velocity.y * frame, velocity.z * frame);
    if (!std::isfinite(carry.x) || !std::isfinite(carry.y) || !std::isfinite(carry.z)) return 0;
    Player* player = (rider->flags & kInstanceFlagPlayer) != 0 ? INSTANCE_GetPlayer(rider) : nullptr;
    Instance::Ride& ride = rider->ride;
    qel::Vector3 delta;
    float yawChange = 0.0f;
    const bool hasIntro = platform->intro != nullptr;
    if (hasIntro && (ride.platformId != platform->introUniqueID || ride.bone != boneIndex)) {
        // 3
        if (ride.platformId != platform->introUniqueID) {
            // Looked up by ID and checked for null, as the previous platform may no longer exist.
            if (Instance* previous = ride.platformId != 0 ? INSTANCE_FindByIntroUniqueID(ride.platformId) : nullptr)
                previous->ride.ridden = 0;
            platform->ride.ridden = 1;
        }
        ride.platformId = platform->introUniqueID;
        ride.bone = static_cast<int16_t>(boneIndex);
        rider->motion[kInstanceMotionVelocity + 2] = 0.0f;
        rider->motion[kInstanceMotionSecond + 2] = 0.0f;
        RelativeRotation(ride.boneRelative, rider->rotation, bone);
        qel::Matrix4SetTranslation(ride.boneRelative, IntoFrame(Sub(rider->position, bonePosition), bone));
        // First contact only sets the height: ground at 120 and a rider at 118.5 give (0, 0, 1.5).
        // Sideways motion and yaw start with the next call.
        delta = qel::Vector3(0.0f, 0.0f, groundPoint.z - rider->position.z);
        if (player != nullptr) player->rideCarry = carry;
    } else {
        // 4
        qel::Vector3 ownMove = Sub(rider->position, rider->prevPosition);
        // A player's movement since prevPosition includes the last carry: 5 units moved with a
        // carry of 3 leave 2 of its own.
        if (player != nullptr) ownMove = Sub(ownMove, player->rideCarry);
        const qel::Vector3 ownTurn = Sub(rider->rotation, rider->prevRotation);
        const bool moved = Length(ownMove) > Length(rider->position) * kMoveEpsilon;
        const bool turned = Length(ownTurn) > kMoveEpsilon;
        if (turned) RelativeRotation(ride.boneRelative, rider->rotation, bone);
        if (moved)
            qel::Matrix4SetTranslation(ride.boneRelative,
                                       Add(RelativePosition(ride.boneRelative), IntoFrame(ownMove, bone)));
        // 5
        qel::Vector3 carried;
        qel::Matrix4TransformVector(carried, bone, RelativePosition(ride.boneRelative));
        const qel::Vector3 newPosition = Add(bonePosition, carried);
        qel::Matrix4 heading;
        // Undoes the rider x inverse(bone) of RelativeRotation, now with the bone's present
        // rotation.
        qel::Matrix4Multiply3x3(heading, ride.boneRelative, bone);
        qel::Vector3 angles;
        qel::EulerFromMatrix4Order21(angles, heading);
        if (player != nullptr) {
            // Only the change in carry is taken: 3 last time and 3.5 now give 0.5, and a steady
            // platform gives nothing sideways.
            delta = Sub(carry, player->rideCarry);
            player->rideCarry = carry;
        } else {
            delta = Sub(newPosition, rider->position);
        }
        delta.z = groundPoint.z - rider->position.z;
        yawChange = angles.z - rider->prevRotation.z;
        // An angle that wraps from 3.1 to -3.1 reads as -6.2 and is dropped instead of spinning
        // the rider. The negated test drops NaN as well. When the rider turned by itself, the
        // difference would include that turn, so it is dropped too.
        if (!(yawChange >= -kYawChangeLimit && yawChange <= kYawChangeLimit) || turned) yawChange = 0.0f;
    }
    // 6
    if (flags & kRideApply) {
        if (player != nullptr) {
            if (!IsZero(delta)) {
                rider->position = Add(rider->position, delta);
                // The stored heights move with the player, so their distance from it stays the
                // same.
                for (float& h : player->jumpHeights) h += delta.z;
                player->MoveLimbLocks(delta);
            }
            if (yawChange != 0.0f) {
                rider->rotation.z += yawChange;
                for (int32_t side = 0; side < 2; ++side) {
                    qel::GenericLimbLockController* foot = player->m_limbLockSlots[side];
                    if (foot != nullptr && !foot->IsLocked()) foot->HandleTrigger(kFootTriggers[side], 0);
                }
            }
        } else if (ENEMY_GetData(rider) != nullptr) {
            INSTANCE_StorePosition(rider, Add(rider->position, delta), "attachment");
            qel::Vector3 rotation = rider->rotation;
            rotation.z += yawChange;
            INSTANCE_StoreRotation(rider, rotation, "attachment");
        } else {
            rider->position = Add(rider->position, delta);
            rider->rotation.z += yawChange;
        }
    }
    // 7
    if ((flags & kRideKeepBones) == 0 && !IsZero(delta)) {
        // The matrices hold world positions, so they are shifted to match without a rebuild. The
        // yaw change is not applied to them, and only direct children follow.
        INSTANCE_OffsetBoneMatrices(rider, delta);
        for (Instance* child = rider->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
            INSTANCE_OffsetBoneMatrices(child, delta);
    }
    // 8
    if (flags & kRideMessage) INSTANCE_PostMessage(rider, kMessageRode, 0);
    // 9
    if (!IsZero(delta) || yawChange != 0.0f) rider->moved = 1;
    return kRideResultRode;
}

void AI_InstallRideHook() { INSTANCE_SetRideHook(&RideHook); }
