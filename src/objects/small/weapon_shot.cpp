/*
 * Resolves a firearm shot as a ray through the collision world and reports where it stopped, what
 * it struck and which material was there. The probe structure carries everything from step to
 * step: the caller fills in the ray, the probe completes it, and the impact spawner reads the hit
 * point, normal and material from it, so it must run after the probe. Scattering an aim works on
 * plain points and shares only the random generator with other code.
 */
#include "objects/small/weapon_shot.h"

#include <algorithm>
#include <cmath>

#include "core/math/quat.h"
#include "core/math/random.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

using qel::Vector3;

namespace {

constexpr int32_t kQuerySurfaceMaterial = 400;
constexpr float kDegrees = 0.0174532924f;

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The axis may have any length but zero, since it is divided by its length here; SHOT_SpreadAim
// tests for that before calling.
Vector3 Turn(const Vector3& v, const Vector3& axis, float degrees) {
    const float length = Length(axis);
    qel::Quat q;
    qel::QuatFromAxisAngle(q, Vector3(axis.x / length, axis.y / length, axis.z / length), degrees * kDegrees);
    Vector3 out;
    qel::QuatRotateVector(q, out, v);
    return out;
}

}  // namespace

bool SHOT_Probe(ShotProbe& probe) {
    bool shortened = false;
    const Vector3 ray = probe.end - probe.start;
    const float length = Length(ray);
    // A ray 5000 long with maxLength 2000 gives f = 0.4, and the caller's own end point is moved
    // to 2000 along the ray.
    if (probe.maxLength > 0.0f && length > probe.maxLength) {
        const float f = probe.maxLength / length;
        probe.end = probe.start + Vector3(ray.x * f, ray.y * f, ray.z * f);
        shortened = true;
    }
    CollisionHit hit;
    bool found = CollisionRayCast(probe.mask, probe.start, probe.end, hit, probe.ignore);
    // Only a miss over the full length asks again, with a cast from the end point to itself under
    // another mask. A shortened ray never reached the aimed point, so its miss stands.
    if (!shortened && !found) {
        probe.stopPoint = probe.end;
        found = CollisionRayCast(kShotPointMask, probe.end, probe.end, hit, probe.ignore);
    }
    // A miss counts as stopping at the end point, so hitPoint and direction can be used even when
    // the answer is false.
    probe.hitPoint = found ? hit.position : probe.end;
    probe.direction = probe.hitPoint - probe.start;
    // A probe of no length keeps a zero direction, never normalised.
    if (!IsZero(probe.direction)) {
        const float l = Length(probe.direction);
        probe.direction = Vector3(probe.direction.x / l, probe.direction.y / l, probe.direction.z / l);
    }
    probe.hitNormal = found ? hit.normal : Vector3(0.0f, 0.0f, 0.0f);
    // Reset before the hit is classified, so a probe used a second time carries no surface or
    // instance over from the shot before.
    probe.materialB = 0;
    probe.terrainWord = -1;
    probe.terrain = nullptr;
    probe.hitObject = nullptr;
    probe.materialA = -1;
    probe.hitInstance = nullptr;
    if (!found) return false;
    if (hit.kind == CollisionHit::kFace) {
        // A level face: the material of its mesh owner's surface byte.
        const auto* owner = static_cast<const uint8_t*>(hit.material);
        probe.materialB = owner != nullptr ? owner[16] : 0;
        probe.terrain = hit.mesh;
        probe.terrainWord = hit.group;
        return true;
    }
    // Other kinds of hit answer false, although the hit point, direction and normal already
    // describe them.
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return false;
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    probe.hitInstance = owner != nullptr ? owner->owner : nullptr;
    // The record's layout depends on the shape, hence the different byte offsets in each case
    // below. Without a record the sphere and the box keep materialA at -1 and materialB at 0.
    const uint8_t* surface = owner != nullptr ? owner->primitiveRecord : nullptr;
    switch (hit.geometry->type) {
    case Geometry::kTypeSphere:
        if (surface != nullptr) {
            probe.materialA = static_cast<int8_t>(surface[3]);
            probe.materialB = surface[26];
        }
        probe.hitObject = owner;
        return true;
    case Geometry::kTypeBox:
        if (surface != nullptr) {
            probe.materialA = static_cast<int8_t>(surface[51]);
            probe.materialB = surface[60];
        }
        probe.hitObject = owner;
        return true;
    case Geometry::kTypeCapsule: {
        Instance* instance = owner != nullptr ? owner->owner : nullptr;
        if (surface != nullptr) {
            // The surface record comes first. Without one, only an instance with a physics proxy
            // gets a material; otherwise it stays 0. A capsule never sets materialA.
            probe.materialB = surface[48];
        } else if (instance != nullptr && instance->physicsProxy != nullptr) {
            if (INSTANCE_GetPlayer(instance) != nullptr) {
                probe.materialB = kShotMaterialPlayer;
            } else {
                const auto m = static_cast<uint8_t>(INSTANCE_Query(instance, kQuerySurfaceMaterial));
                probe.materialB = m != 0 ? m : kShotMaterialDefault;
            }
        }
        probe.hitObject = instance;
        return true;
    }
    default:
        return false;
    }
}

Vector3 SHOT_ImpactRotation(const Vector3& n) {
    // The clamp keeps the square root's argument from going negative when rounding leaves n.x
    // slightly above 1. A normal of (0, 0, 1) gives no rotation, (1, 0, 0) a quarter turn in y,
    // and the zero normal of a miss none.
    const float c = std::clamp(n.x, -1.0f, 1.0f);
    return Vector3(-std::atan2(n.y, n.z), std::atan2(c, std::sqrt(1.0f - c * c)), 0.0f);
}

void* SHOT_SpawnImpact(Instance* instance, const ShotProbe& probe, int32_t objectId) {
    if (instance == nullptr || STREAM_GetLoadedObjectData(objectId) == nullptr) return nullptr;
    const ObjectTrackerEntry* entry = STREAM_GetObjectEntry(objectId);
    Instance* impact = entry != nullptr ? INSTANCE_BirthChildObject(instance, entry, 0, true, 0, 0) : nullptr;
    if (impact == nullptr) return nullptr;
    impact->position = probe.hitPoint;
    // Set along with the position, so the impact does not seem to have moved there from its
    // birthplace.
    impact->lastPosition = probe.hitPoint;
    impact->rotation = SHOT_ImpactRotation(probe.hitNormal);
    // Has to follow the position and rotation, or the matrices would still describe the placement
    // at birth.
    INSTANCE_UpdateMatrices(impact);
    if (auto* state = static_cast<uint8_t*>(impact->familyData)) state[0] = probe.materialB;
    impact->surfaceMaterial = probe.materialB;
    impact->flags2 |= 2u;
    // An impact that has no family data is placed all the same, and null goes back for it too.
    return impact->familyData;
}

void SHOT_SpreadAim(const Vector3& origin, Vector3& target, float spreadDegrees) {
    if (spreadDegrees == 0.0f) return;
    // The second turn's number is drawn first; swapping the draws would change the shot a given
    // seed produces. A vertical aim still spends both draws, a spread of 0 spends none.
    const auto r2 = static_cast<float>(qel::NextRandom15());
    const auto r1 = static_cast<float>(qel::NextRandom15());
    const Vector3 d = target - origin;
    // The first axis lies level across the aim and the second across both, so one turn tilts the
    // aim and the other swings it. An aim of (1, 0, 0) gives (0, 1, 0) and (0, 0, -1).
    const Vector3 a1 = Cross(Vector3(0.0f, 0.0f, 1.0f), d);
    const Vector3 a2 = Cross(a1, d);
    // Straight up or down (or no length) there is no axis to turn about.
    if (IsZero(a1) || IsZero(a2) || !(Length(a1) > 0.0f) || !(Length(a2) > 0.0f)) return;
    // A draw from 0 to 32767 maps onto minus to plus half the spread: with a spread of 4 degrees,
    // 0 gives -2 and 32767 gives +2. Turning keeps the length, so the target stays as far from the
    // origin as before.
    Vector3 turned = Turn(d, a1, spreadDegrees * r1 / 32767.0f - spreadDegrees * 0.5f);
    turned = Turn(turned, a2, spreadDegrees * r2 / 32767.0f - spreadDegrees * 0.5f);
    target = origin + turned;
}
