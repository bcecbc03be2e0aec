/*
 * Pushes, and on request damages, what lies around a blast centre. RadialBlast collects geometries
 * from the broad phase and passes them to RadialBlastGeometry, which scales damage and impulse by
 * the primitive's percentage and by distance, then posts the contact to the owning instance. Mode
 * bits, chosen separately for the source's own pieces and for others, switch fall-off, line of
 * sight, lift and damage. Cloth takes a path of its own: RadialBlastCloth changes particle
 * velocities directly and knows no mode bits or damage.
 */
#include "objects/family/radial_blast.h"

#include <algorithm>
#include <cmath>

#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "instance/model/cloth.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/cloth_piece.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"

namespace {

using qel::Vector3;

constexpr float kMinDistance = 0.00001f;
constexpr float kClothAreaFactor = 157.07964f;
// Static mesh faces a blast cannot pass: those of category bit 2.
constexpr uint32_t kBlastBlockingFaces = 0x4;
constexpr int32_t kDamageKindBlast = 0;

// A piece born with its owner's model answers for its owner.
Instance* OwnerOf(Instance* instance) {
    // Only one step is taken, to the direct owner; a piece without an owner answers for itself.
    if (instance != nullptr && (instance->flags & kInstanceFlagMini) && instance->owner != nullptr) return instance->owner;
    return instance;
}

// The signed percentage byte of the primitive the geometry was made from:
// 1.0 without collision data, 0.01 for kinds that carry none.
float Susceptibility(const Geometry* geometry) {
    const InstancePrimitive* primitive = PHYSOBJ_GeometryPrimitive(geometry);
    if (primitive == nullptr || primitive->data == nullptr) return 1.0f;
    switch (primitive->type) {
    case kPrimitiveSphere: return 0.01f * reinterpret_cast<const ObjectBoneSphereRecord*>(primitive->data)->blastPercent;
    // The cast keeps the sign: a byte of 0xCE is -50 and gives -0.5, which turns the push into a
    // pull.
    case kPrimitiveBox: return 0.01f * static_cast<int8_t>(primitive->data[kObjectBoxBlastPercentOffset]);
    case kPrimitiveCapsule:
        return 0.01f * reinterpret_cast<const ObjectBoneCapsuleRecord*>(primitive->data)->blastPercent;
    default: return 0.01f;
    }
}

bool Blocked(const Vector3& from, const Vector3& to) {
    MultibodySystemImpl::MeshRayHit hit;
    return GetMultibodySystem().RayCastMeshes(hit, from, to, nullptr, 0, kBlastBlockingFaces);
}

}  // namespace

void RadialBlast(Instance* sourceInstance, const Vector3& centre, float radius, float strength, float damage,
                 uint32_t ownMode, uint32_t othersMode) {
    // Written this way round so that NaN is refused too; the fall-off divides by the radius.
    if (!(radius > 0.0f)) return;
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world != nullptr && world->GetBroadPhase() != nullptr) {
        const Vector3 reach(radius, radius, radius, 0.0f);
        uintptr_t found[kBlastMaxGeometries];
        // The box reaches past the sphere at its corners: with radius 10, a geometry offset by (9,
        // 9, 0) is found although it is about 12.7 away. The distance test in RadialBlastGeometry
        // drops it, unless kBlastNoFallOff skips that test.
        const int32_t n = world->GetBroadPhase()->QueryBox(centre - reach, centre + reach, found, kBlastMaxGeometries);
        // Collected first: a push may make an owner change its geometries.
        Geometry* geometries[kBlastMaxGeometries];
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            auto* g = reinterpret_cast<Geometry*>(found[i]);
            if (world->OwnsGeometry(g)) geometries[count++] = g;
        }
        // Ownership is asked again just before each push, because an earlier one may have removed
        // a geometry collected above.
        for (int32_t i = 0; i < count; ++i)
            if (world->OwnsGeometry(geometries[i]))
                RadialBlastGeometry(sourceInstance, geometries[i], centre, radius, strength, damage, ownMode, othersMode);
    }
    // Cloth is handled even when there is no physics world.
    DistanceWeightedInstances& cloths = GetDistanceWeightedInstances();
    for (int32_t i = 0; i < cloths.entries.Count(); ++i) {
        auto* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(cloths.entries[i].instance, kComponentCloth));
        if (cloth != nullptr) RadialBlastCloth(cloth, centre, radius, strength);
    }
}

void RadialBlastGeometry(Instance* sourceInstance, Geometry* geometry, const Vector3& centre, float radius,
                         float strength, float damage, uint32_t ownMode, uint32_t mode) {
    if (geometry == nullptr) return;
    Body* body = geometry->GetBody();
    if (body == nullptr || geometry->GetCollisionClass() == kBlastSkippedClass) return;
    const float s = Susceptibility(geometry);
    if (s == 0.0f) return;
    const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
    Instance* piece = owner != nullptr ? owner->owner : static_cast<Instance*>(body->GetUserData());
    Instance* target = OwnerOf(piece);
    // The source's own geometry, or that of a mini piece it owns, follows ownMode in place of the
    // mode passed in.
    if (sourceInstance != nullptr && piece != nullptr &&
        (piece == sourceInstance || ((piece->flags & kInstanceFlagMini) && piece->owner == sourceInstance)))
        mode = ownMode;
    const Vector3 at = geometry->GetWorldPosition();
    const float d = qel::Vector3Length(at - centre);
    float f = 1.0f;
    if (!(mode & kBlastNoFallOff)) {
        if (d > radius || d < kMinDistance) return;
        // With radius 10, a geometry 2.5 away gets 0.75 of the strength and damage, and one at the
        // rim gets none.
        f = 1.0f - d / radius;
    }
    if (!(mode & kBlastNoLineOfSight) && Blocked(centre, at)) return;
    const float amount = s * damage * f;
    // A negative percentage makes amount negative, so such a piece is pulled but takes no damage.
    if ((mode & kBlastDamageOwner) && damage > 0.0f && target != nullptr && amount > 0.0f)
        GetGameNotifier()->DamageInstance(target, sourceInstance, 0, 0, amount, at, kDamageKindBlast);
    Vector3 direction = at - centre;
    direction.w = 0.0f;
    // Reached at zero distance only with kBlastNoFallOff, since the fall-off branch returns for
    // it. Straight up stands in for a direction that cannot be normalized.
    if (qel::Vector3LengthSquared(direction) == 0.0f) direction = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    qel::Vector3Normalize(direction);
    Vector3 point, normal;
    geometry->ClosestPoint(point, normal, centre);
    // At a distance of 4 the point of attack is raised by 2.
    if (!(mode & kBlastNoLift)) point.z += 0.5f * d;   // pushed above the near side: it tips and lifts
    const float mass = body->GetMass();
    if (!(mass > 0.0f) || !std::isfinite(mass)) return;   // nothing to push: no NaN
    // The cap grows with mass, so it limits the change of speed and a light body with a large
    // surface is not flung without bound.
    const float size = std::min(geometry->GetSurfaceArea() * s * kBlastAreaFactor * strength * f, mass * kBlastMassCap);
    if (!std::isfinite(size)) return;
    // The message carries the address of this local, which is valid only until the function
    // returns; a receiver must copy what it wants to keep.
    PhysObjContact contact;
    contact.point = point;
    contact.impulse = direction * size;
    contact.impulse.w = 0.0f;
    contact.kind = kPhysObjContactBlast;
    contact.other = sourceInstance;
    // Set only when a mini piece was hit and its owner receives the message, so the owner can tell
    // which piece it was.
    if (piece != nullptr && piece != target) contact.hitPiece = piece->nameNumber;
    if (target != nullptr) INSTANCE_PostMessage(target, kBlastMessage, reinterpret_cast<uintptr_t>(&contact));
    // A ragdoll's bodies are not the owner's family's: they take the push directly.
    if (target != nullptr && target == piece && target->ragdoll != nullptr) {
        body->Wake();
        body->ApplyImpulseAtPoint(contact.impulse, point);
    }
}

void RadialBlastCloth(Cloth* cloth, const Vector3& centre, float radius, float strength) {
    if (cloth == nullptr || cloth->pieces == nullptr || cloth->data == nullptr || !(radius > 0.0f)) return;
    for (int32_t p = 0; p < cloth->data->pieceCount; ++p) {
        ClothPieceHeader& header = cloth->pieces[p].header;
        if (header.particles == nullptr || header.particleCount < 2) continue;
        // The particles' bounding box lets a piece wholly out of reach be skipped without
        // measuring each particle.
        Vector3 min = header.particles[0].position, max = min;
        for (int32_t i = 1; i < header.particleCount; ++i) {
            const Vector3& q = header.particles[i].position;
            min = Vector3(std::min(min.x, q.x), std::min(min.y, q.y), std::min(min.z, q.z), 0.0f);
            max = Vector3(std::max(max.x, q.x), std::max(max.y, q.y), std::max(max.z, q.z), 0.0f);
        }
        if (max.x < centre.x - radius || min.x > centre.x + radius || max.y < centre.y - radius ||
            min.y > centre.y + radius || max.z < centre.z - radius || min.z > centre.z + radius)
            continue;
        for (int32_t i = 0; i < header.particleCount; ++i) {
            ClothParticle& particle = header.particles[i];
            const float inverseMass = particle.inverseMass;
            if (!(inverseMass > 0.0f)) continue;   // pinned
            Vector3 delta = particle.position - centre;
            delta.w = 0.0f;
            // Measured before the lift, so raising the direction does not weaken the fall-off.
            const float d = qel::Vector3Length(delta);
            if (d > radius) continue;
            // Raised as the geometry push is, by half the distance.
            delta.z += 0.5f * d;
            if (qel::Vector3LengthSquared(delta) == 0.0f) delta = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
            qel::Vector3Normalize(delta);
            // A particle stands for a unit of cloth area and answers fully.
            const float size = std::min((1.0f - d / radius) * kClothAreaFactor * kBlastAreaFactor * strength,
                                        kBlastMassCap / inverseMass);
            // delta has unit length here, so size is the speed added. Its cap is divided by the
            // inverse mass: at 0.5 a particle may gain up to twice kBlastMassCap.
            particle.velocity = particle.velocity + delta * size;
            particle.velocity.w = 0.0f;
        }
    }
}
