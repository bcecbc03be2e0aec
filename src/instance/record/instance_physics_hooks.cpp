#include "instance/record/instance_physics_hooks.h"

#include "instance/model/cloth.h"
#include "instance/messages/instance_attach.h"
#include "instance/model/cloth_setup.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/model/joint_feedback.h"
#include "instance/model/ragdoll_create.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "physics/collision_ray.h"
#include "physics/physics_proxy.h"
#include "physics/physics_world.h"
#include "physics/geometry.h"
#include "physics/shape_sweep.h"

bool INSTANCE_GeometryBlocksSweeps(const Geometry& geometry) {
    const auto* user = static_cast<const GeometryOwner*>(geometry.GetOwnerData());
    const Instance* owner = user != nullptr ? user->owner : nullptr;
    if (owner != nullptr && owner->attachment.parentInstance != nullptr) owner = owner->attachment.parentInstance;
    const auto* data = owner != nullptr ? static_cast<const uint8_t*>(owner->objectData) : nullptr;
    return data != nullptr && (data[2] & 1) != 0;
}

void PHYSICS_InstallInstanceHooks() {
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void* cloth, const qel::Vector3& delta) {
        Cloth::Translate(static_cast<Cloth*>(cloth), delta);
    };
    hooks.setProxyPosition = [](PhysicsProxy* proxy, const qel::Vector3& position) {
        if (proxy->body != nullptr) proxy->body->SetPosition(position);
    };
    hooks.placeProxyReference = [](PhysicsProxy* proxy, const qel::Vector3& position) { proxy->SetPosition(position); };
    // A body's position is its centre of mass: the instance's body offset,
    // turned with the body, away from the instance origin.
    hooks.setBodyPosition = [](Instance* instance, const qel::Vector3& position) {
        auto* b = static_cast<Body*>(instance->rigidBody);
        b->SetPosition(position + b->LocalToWorldVector(instance->bodyOffset));
    };
    hooks.setBodyOrientation = [](void* body, const qel::Matrix4& rotation) {
        qel::Quat q;
        qel::QuatFromMatrix4(q, rotation);
        static_cast<Body*>(body)->SetOrientation(q);
    };
    INSTANCE_SetPhysicsHooks(hooks);

    // What every physics world the game makes gets from the game.
    PhysicsWorldGameHooks world;
    world.jointEvent = &COLLISION_OnJointEvent;
    world.jointDestroyed = &COLLISION_OnJointDestroyed;
    world.installPairCallbacks = &COLLISION_InstallPairCallbacks;
    world.createBodyPairList = [](const BodyPairListDesc& desc) { CreateBodyPairList(desc); };
    PHYSICS_SetWorldGameHooks(world);

    // The segment test's ignore marks are instance flags over an attachment tree.
    PHYSICS_SetInstanceTreeMarker(&INSTANCE_MarkTreeIgnored, [](const Instance* instance) {
        return (instance->flags & kInstanceFlagRayIgnored) != 0;
    });

    PHYSICS_SetSegmentOwnerTest(&COLLISION_SegmentOwnerTest);

    PHYSICS_SetShapeSweepGeometryTest(&INSTANCE_GeometryBlocksSweeps);

    // A character proxy names its body after its owner and guards its moves
    // with the enemy rays when the owner's object is an enemy.
    PHYSICS_SetProxyOwnerDescriber([](const Instance* owner) {
        ProxyOwnerInfo info;
        info.name = owner->object != nullptr ? owner->object->name : nullptr;
        info.number = owner->nameNumber;
        info.enemy = (INSTANCE_GetObjectClassFlags(owner) & kObjectClassEnemy) != 0;
        return info;
    });

    // Cloth components made at birth and ragdolls are this layer's to free.
    InstanceServiceHooks services;
    services.createCloth = [](Instance* instance) {
        Cloth* cloth = CLOTH_CreateForInstance(instance);
        if (cloth == nullptr) return;
        // The registry weighs the cloth by the limits of its first active strand.
        float nearDistance = 0.0f, farDistance = 0.0f;
        for (int32_t s = 0; s < cloth->strandCount; ++s) {
            const ClothStrand* strand = cloth->strands[s];
            if (strand == nullptr || !(strand->flags & ClothStrand::kFlagActive)) continue;
            nearDistance = strand->limits[0];
            farDistance = strand->limits[1];
            break;
        }
        GetDistanceWeightedInstances().Add(instance, nearDistance, farDistance);
    };
    services.destroyCloth = [](Instance*, void* cloth) { CLOTH_Destroy(static_cast<Cloth*>(cloth)); };
    services.removeDistanceWeighted = [](Instance* instance) { GetDistanceWeightedInstances().Remove(instance); };
    services.destroyRagdoll = &RAGDOLL_Destroy;
    INSTANCE_SetServiceHooks(services);
}
