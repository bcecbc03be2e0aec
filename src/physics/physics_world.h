// The game's physics world and the joint feedback manager's registry. Least
// form: created once during the global data set-up; the rigid-body step and
// the joint feedback records join them as they are built.
#pragma once
#include <cstdint>
#include <vector>

struct JointFeedbackRegistry {
    int32_t recordCount = 0;
};

// One row per stream unit slot: the collision objects of the unit's terrain.
constexpr int32_t kPhysicsUnitRowCount = 32;

struct PhysicsWorld {
    JointFeedbackRegistry jointFeedback;
    int32_t bodyCount = 0;
    std::vector<const void*> unitRows[kPhysicsUnitRowCount];
};

// Creates the world and the registry (once) and returns the world.
PhysicsWorld* InitPhysicsWorld();
PhysicsWorld* GetPhysicsWorld();   // null before InitPhysicsWorld
void ShutdownPhysicsWorld();
// Leaving a level: the world and its joint-feedback registry go; the next
// level load makes a fresh world (InitPhysicsWorld). Safe without a world.
void DestroyLevelPhysics();
// The frame's step of the world by `frameTime` (in frames). Least form: the
// world holds no simulated bodies yet, so there is nothing to step.
void UpdatePhysicsWorld(float frameTime);

// Replaces a unit slot's row of collision objects, or empties it. Nothing
// without a world or for a row outside 0-31.
void PhysicsWorld_SetUnitRow(int32_t row, std::vector<const void*> objects);
void PhysicsWorld_ClearUnitRow(int32_t row);
// The row, or null without a world or outside 0-31.
const std::vector<const void*>* PhysicsWorld_GetUnitRow(int32_t row);
