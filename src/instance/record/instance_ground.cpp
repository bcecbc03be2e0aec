/*
 * Casts one ray past an instance's position and turns the hit into result bits, probe fields,
 * messages and changes to the instance's ground state. The hit is first judged by distance, normal
 * and surface, and then ends in one of three outcomes: ground within reach, ground further below,
 * or no usable ground. Two global switches choose what the ray can hit, and an optional hook lets
 * a moving geometry carry the instance. The order matters: the probe is filled before its address
 * goes out in a message, and the position is stored only after snapping and riding.
 */
#include "instance/record/instance_ground.h"

#include <cmath>

#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

// Tested before g_playerGroundProbe, so the enemy mask is used when both are set. Each check reads
// the switches and none clears them, so a value holds until it is written again.
uint8_t g_enemyGroundProbe = 0;
uint8_t g_playerGroundProbe = 0;

namespace {

constexpr uint32_t kMaskDefault = 0x442C11E3;
constexpr uint32_t kMaskEnemy = 0x42C11AB;
constexpr uint32_t kMaskPlayer = 0x2E19E7;
constexpr float kNearMargin = 1.0f;
constexpr float kMoveThreshold = 0.1f;
constexpr uint8_t kNoMaterial = 255;

float Dot3(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

const GeometryOwner* OwnerOf(const Geometry* geometry) {
    return geometry != nullptr ? static_cast<const GeometryOwner*>(geometry->GetOwnerData()) : nullptr;
}

// The index is the face's distance from the start of its mesh's face array. A geometry hit without
// a face gives -1, the same value that is stored when no ground is found.
int32_t FaceIdOf(const CollisionHit& hit) {
    if (hit.face == nullptr || hit.mesh == nullptr || hit.mesh->faces.IsNull()) return -1;
    return static_cast<int32_t>(hit.face - hit.mesh->faces.Get());
}

// Keeps the two latest faces, newest first: 12 followed by 15 leaves {15, 12}.
void NoteFace(Instance* instance, int32_t face) {
    instance->groundFace[1] = instance->groundFace[0];
    instance->groundFace[0] = face;
}

// The face's material is the low byte of its surface bits; a geometry's its
// primitive's.
uint8_t MaterialOf(const CollisionHit& hit) {
    if (hit.kind == CollisionHit::kFace && hit.face != nullptr) return static_cast<uint8_t>(hit.face->surfaceFlags & 0xFF);
    if (hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr) return COLLISION_PrimOf(hit.geometry).material;
    return kNoMaterial;
}

}  // namespace

// Scales the vector to length 1 in place, so (0, 3, 4) becomes (0, 0.6, 0.8). It returns false for
// a zero or non-finite length and then changes nothing but w. The clamp catches a z that rounding
// has pushed just over 1.
bool INSTANCE_GroundSurfaceNormal(qel::Vector3& normal) {
    normal.w = 0.0f;
    const float length = std::sqrt(Dot3(normal, normal));
    if (!std::isfinite(length) || !(length > 0.0f)) return false;
    if (length != 1.0f) normal = normal * (1.0f / length);
    normal.w = 0.0f;
    if (normal.z > 1.0f) normal.z = 1.0f;
    return true;
}

namespace {
InstanceRideHook s_rideHook = nullptr;
}  // namespace

// Replaces the previous hook; null turns riding off.
void INSTANCE_SetRideHook(InstanceRideHook hook) { s_rideHook = hook; }

uint32_t INSTANCE_CheckGroundCollision(Instance* instance, CollisionProbe* probe, uint32_t flags,
                                       const qel::Vector3* direction) {
    if (instance == nullptr || probe == nullptr) return 0;
    // Up is used when the direction is null, zero or not finite. A given direction is not
    // normalised, so the probe's up and down values are true distances only if it has length 1.
    qel::Vector3 dir(0.0f, 0.0f, 1.0f, 0.0f);
    if (direction != nullptr && (direction->x != 0.0f || direction->y != 0.0f || direction->z != 0.0f) &&
        std::isfinite(direction->x) && std::isfinite(direction->y) && std::isfinite(direction->z))
        dir = qel::Vector3(direction->x, direction->y, direction->z, 0.0f);
    const qel::Vector3 position(instance->position.x, instance->position.y, instance->position.z, 0.0f);
    // 1
    const float down = std::fmax(probe->down1, probe->down2);
    const qel::Vector3 start = position + dir * probe->up;
    const qel::Vector3 end = position - dir * down;
    const uint32_t mask = g_enemyGroundProbe ? kMaskEnemy : (g_playerGroundProbe ? kMaskPlayer : kMaskDefault);
    CollisionHit hit;
    bool hitSomething = false;
    // A probe whose up and down add up to nothing or less casts no ray and counts as having hit
    // nothing.
    if (Dot3(start - end, dir) > 0.0f) hitSomething = CollisionRayCast(mask, start, end, hit, instance);
    // 2
    const float below = hitSomething ? Dot3(start - hit.position, dir) : 0.0f;
    // The ray reaches as far as the larger down value, but only down1 decides what is near. With
    // up 50, down1 20 and down2 100 the limit is 69 from the start: ground 10 below the position
    // lies at 60 and is near, ground 30 below lies at 80 and is not.
    const bool near = hitSomething && below <= probe->up + probe->down1 - kNearMargin;
    // 3: what a geometry hit belongs to.
    Instance* hitObject = nullptr;
    if (hitSomething && hit.kind == CollisionHit::kGeometry)
        if (const GeometryOwner* owner = OwnerOf(hit.geometry)) hitObject = owner->owner;
    // 4
    qel::Vector3 normal = hit.normal;
    const bool normalUsable = hitSomething && INSTANCE_GroundSurfaceNormal(normal);
    // 5: a near face or box (spheres and capsules when asked) may be steep
    // or sliding ground.
    const uint8_t geometryType = hit.geometry != nullptr ? hit.geometry->GetType() : 0xFF;
    bool steepOrSliding = false, sliding = false;
    const bool classified = near && normalUsable &&
                            (hit.kind == CollisionHit::kFace ||
                             (hit.kind == CollisionHit::kGeometry &&
                              (geometryType == Geometry::kTypeBox ||
                               ((flags & kGroundProbeRound) != 0 &&
                                (geometryType == Geometry::kTypeSphere || geometryType == Geometry::kTypeCapsule)))));
    if (classified) {
        const uint16_t surface = hit.GetSurfaceFlags(0xFFFF, 0xFFFF);
        const int32_t cls = (surface & kGroundSurfaceClass2) ? 2 : ((surface & kGroundSurfaceClass1) ? 1 : 0);
        // The normal's z falls as the ground tilts. With a slope of 0.7, ground tilted 60 degrees
        // has z 0.5 and is steep, while 30 degrees gives about 0.87 and is not. Walls and
        // undersides, with z at or below 0, do not count as steep here.
        const bool steep = !(surface & kGroundSurfaceNotSteep) && normal.z > 0.0f && normal.z <= probe->slope;
        if (cls != 0 || steep) {
            steepOrSliding = true;
            sliding = (flags & kGroundProbeSlide) != 0;
            if (!sliding) {
                probe->hitObject = hitObject;
                probe->surface = normal;
            }
        }
    }
    // 6
    uint32_t result = 0;
    const bool usable = normalUsable && (hit.kind == CollisionHit::kFace ||
                                         (hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr &&
                                          hit.geometry->GetCollisionClass() != kGroundUnusableClass));
    if (usable) {
        if (flags & (kGroundProbeDisplace | kGroundProbeMessages | kGroundProbeSnap)) {
            // Only the part along the direction is kept: from position z 10 to a hit at z 9.5,
            // with up as the direction, extra becomes (0, 0, -0.5).
            const qel::Vector3 along = dir * Dot3(hit.position - position, dir);
            probe->extra[0] = along.x;
            probe->extra[1] = along.y;
            probe->extra[2] = along.z;
            probe->hitObject = hitObject;
            probe->surface = normal;
        }
        if (near) {
            if (steepOrSliding) result |= kGroundResultSteep;
            if (flags & kGroundProbeMessages) {
                int32_t message = kGroundMessageGround;
                if (steepOrSliding) message = sliding ? kGroundMessageSliding : kGroundMessageSteep;
                INSTANCE_PostMessage(instance, message, reinterpret_cast<uintptr_t>(probe));
            }
            // Riding a movable object and releasing what the instance holds
            // belong to the state code; the enemy's grounding carries it on
            // what it stands on.
            if (flags & kGroundProbeSnap) {
                // The move is judged axis by axis, and a part of 0.1 or less is dropped, so tiny
                // differences do not shift the instance at every check. A part of -0.5 is applied
                // in full.
                const float move[3] = {probe->extra[0], probe->extra[1], probe->extra[2]};
                float* at[3] = {&instance->position.x, &instance->position.y, &instance->position.z};
                for (int32_t k = 0; k < 3; ++k)
                    if (std::fabs(move[k]) > kMoveThreshold) *at[k] += move[k];
            }
            instance->contactNormal = geometryType == Geometry::kTypeSphere && hit.kind == CollisionHit::kGeometry
                                          ? normal
                                          : qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
            // A rideable geometry of another instance carries this one
            // (never the enemies' own probe).
            if (s_rideHook != nullptr && hitObject != nullptr && hitObject != instance &&
                hit.kind == CollisionHit::kGeometry && hit.geometry != nullptr &&
                (hit.geometry->GetFlags() & kGeomFlagMoving) != 0 && (flags & kGroundProbeEnemy) == 0 &&
                (s_rideHook(hitObject, instance, hit.geometry, hit.position, flags) & kRideResultRode) != 0)
                result |= kGroundResultRode;
            // Taken after the snap and the ride hook, so it includes any move they made. The
            // branch for ground out of reach stores the hit point instead.
            instance->lastGroundPosition = instance->position;
            instance->lastGroundValid = 1;
            instance->groundState |= kInstanceGroundGrounded;
            instance->groundState &= ~kInstanceGroundAirborne;
            NoteFace(instance, FaceIdOf(hit));
            result |= kGroundResultFound;
        } else {
            INSTANCE_PostMessage(instance, kGroundMessageBelow, reinterpret_cast<uintptr_t>(probe));
            instance->lastGroundPosition = hit.position;
            instance->lastGroundPosition.w = 0.0f;
            instance->lastGroundValid = 1;
            // Ground out of reach sets this bit as well as the airborne one, so the grounded bit
            // alone does not show that the instance is standing.
            instance->groundState |= kInstanceGroundGrounded;
            NoteFace(instance, FaceIdOf(hit));
            // Ground below that the instance does not reach: it is in the air.
            instance->groundState |= kInstanceGroundAirborne;
            result |= kInstanceGroundAirborne;
        }
    } else {
        // 7
        if (!steepOrSliding) {
            // A near steep surface on a geometry of the unusable class skips this block, so it
            // leaves the ground state as it was and the result at 0. Otherwise only the newest
            // face is overwritten, and the older one stays.
            instance->groundFace[0] = -1;
            // Measured from the ray's start, unlike the displacement above, which is measured from
            // the instance's position.
            const qel::Vector3 to = hitSomething ? hit.position : end;
            probe->extra[0] = to.x - start.x;
            probe->extra[1] = to.y - start.y;
            probe->extra[2] = to.z - start.z;
            if (flags & kGroundProbeMessages)
                INSTANCE_PostMessage(instance, kGroundMessageNone, reinterpret_cast<uintptr_t>(probe));
            instance->groundState |= kInstanceGroundAirborne;
            result |= kInstanceGroundAirborne;
        }
    }
    // 8
    instance->surfaceMaterial = hitSomething ? MaterialOf(hit) : kNoMaterial;
    return result;
}
