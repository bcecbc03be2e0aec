/*
 * Connects the instance code to physics by installing callbacks that move cloths, proxies and
 * bodies.
 */
#include "physics/instance_physics_hooks.h"

#include "instance/instance_pool.h"
#include "physics/cloth.h"
#include "physics/physics_proxy.h"

void PHYSICS_InstallInstanceHooks() {
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void* cloth, const qel::Vector3& delta) {
        Cloth::Translate(static_cast<Cloth*>(cloth), delta);
    };
    hooks.setProxyPosition = [](PhysicsProxy* proxy, const qel::Vector3& position) {
        // A proxy without a body ignores the call; with one, only the position changes, not the
        // velocity.
        if (proxy->body != nullptr) proxy->body->position = position;
    };
    // Needs a non-null Body behind the pointer.
    hooks.setBodyPosition = [](void* body, const qel::Vector3& position) {
        static_cast<Body*>(body)->position = position;
    };
    // Bodies carry no orientation yet.
    hooks.setBodyOrientation = nullptr;
    INSTANCE_SetPhysicsHooks(hooks);
}
