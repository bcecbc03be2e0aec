#include "instance/instance_physics_hooks.h"

#include "core/math/euler.h"
#include "instance/cloth.h"
#include "instance/cloth_setup.h"
#include "instance/instance_pool.h"
#include "instance/instance_services.h"
#include "physics/physics_proxy.h"

void PHYSICS_InstallInstanceHooks() {
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void* cloth, const qel::Vector3& delta) {
        Cloth::Translate(static_cast<Cloth*>(cloth), delta);
    };
    hooks.setProxyPosition = [](PhysicsProxy* proxy, const qel::Vector3& position) {
        if (proxy->body != nullptr) proxy->body->position = position;
    };
    hooks.setBodyPosition = [](void* body, const qel::Vector3& position) {
        static_cast<Body*>(body)->position = position;
    };
    // A body keeps its orientation as the angles of Rz x Ry x Rx, as instances do.
    hooks.setBodyOrientation = [](void* body, const qel::Matrix4& rotation) {
        qel::Vector3 angles;
        qel::EulerFromMatrix4Order21(angles, rotation);
        static_cast<Body*>(body)->rotation = angles;
    };
    INSTANCE_SetPhysicsHooks(hooks);

    // Cloth components made at birth are this layer's to free.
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
    INSTANCE_SetServiceHooks(services);
}
