#include "physics/physics_world.h"

#include <memory>
#include <utility>

namespace {
std::unique_ptr<PhysicsWorld> s_world;
}  // namespace

PhysicsWorld* InitPhysicsWorld() {
    if (!s_world) s_world = std::make_unique<PhysicsWorld>();
    return s_world.get();
}
PhysicsWorld* GetPhysicsWorld() { return s_world.get(); }
void ShutdownPhysicsWorld() { s_world.reset(); }
void DestroyLevelPhysics() { ShutdownPhysicsWorld(); }

void UpdatePhysicsWorld(float) {}

void PhysicsWorld_SetUnitRow(int32_t row, std::vector<const void*> objects) {
    if (!s_world || row < 0 || row >= kPhysicsUnitRowCount) return;
    s_world->unitRows[row] = std::move(objects);
}

void PhysicsWorld_ClearUnitRow(int32_t row) {
    if (!s_world || row < 0 || row >= kPhysicsUnitRowCount) return;
    s_world->unitRows[row].clear();
}

const std::vector<const void*>* PhysicsWorld_GetUnitRow(int32_t row) {
    if (!s_world || row < 0 || row >= kPhysicsUnitRowCount) return nullptr;
    return &s_world->unitRows[row];
}
