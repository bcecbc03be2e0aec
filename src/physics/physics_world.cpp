#include "physics/physics_world.h"

#include <memory>

namespace {
std::unique_ptr<PhysicsWorld> s_world;
}  // namespace

PhysicsWorld* InitPhysicsWorld() {
    if (!s_world) s_world = std::make_unique<PhysicsWorld>();
    return s_world.get();
}
PhysicsWorld* GetPhysicsWorld() { return s_world.get(); }
void ShutdownPhysicsWorld() { s_world.reset(); }
