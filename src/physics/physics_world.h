// The game's physics world and the joint feedback manager's registry. Least
// form: created once during the global data set-up; the rigid-body step and
// the joint feedback records join them as they are built.
#pragma once
#include <cstdint>

struct JointFeedbackRegistry {
    int32_t recordCount = 0;
};

struct PhysicsWorld {
    JointFeedbackRegistry jointFeedback;
    int32_t bodyCount = 0;
};

// Creates the world and the registry (once) and returns the world.
PhysicsWorld* InitPhysicsWorld();
PhysicsWorld* GetPhysicsWorld();   // null before InitPhysicsWorld
void ShutdownPhysicsWorld();
