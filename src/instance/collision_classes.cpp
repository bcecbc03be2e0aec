/*
 * Fills the physics world's class-pair table with callbacks that ignore their arguments, and turns
 * joint events into feedback records through the shared joint feedback registry.
 */
#include "instance/collision_classes.h"

#include "instance/joint_feedback.h"
#include "physics/multibody_system.h"

namespace {

int32_t Never(void*, void*, void*) { return 0; }
int32_t Always(void*, void*, void*) { return 1; }
// Player-player points are seen but never reach the solver.
int32_t DropPoints(ContactPoint*, int32_t) { return 0; }

struct ClassPair {
    int32_t a, b;
};

// The numbers are CollisionClass values: {7, 4} keeps players from being tested against gears, {0,
// 0} terrain against terrain.
constexpr ClassPair kNeverTested[] = {{0, 0}, {7, 7}, {11, 10}, {5, 10}, {10, 10}, {5, 4}, {8, 7}, {8, 4}, {9, 8}, {7, 4}};

}  // namespace

void COLLISION_InstallPairCallbacks(MultibodySystemImpl& world) {
    for (const ClassPair& p : kNeverTested) world.SetPairFilter(p.a, p.b, &Never);
    world.SetPairFilter(kCollisionClassRagdoll, kCollisionClassRagdoll, &Always);
    world.SetPairResponse(kCollisionClassPlayer, kCollisionClassPlayer, &DropPoints);
}

uint32_t COLLISION_OnJointEvent(Joint* joint, float, uint32_t, uint32_t) {
    if (joint == nullptr) return 0;
    JointFeedback& feedback = GetJointFeedback();
    const JointFeedback::Registration* r = feedback.FindJoint(joint);
    // A joint without a registration or without a handler makes no record and answers 0.
    if (r == nullptr || r->handler == nullptr) return 0;
    return feedback.current.Add(joint->GetFirstBody(), joint->GetSecondBody(), r->handler) != nullptr ? 1u : 0u;
}

void COLLISION_OnJointDestroyed(Joint* joint) { GetJointFeedback().UnregisterJoint(joint); }
