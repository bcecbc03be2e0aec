/*
 * Steps the game's physics world once a frame and sets up and tears down what surrounds it. The
 * game registers its hooks first, since InitPhysicsWorld reads them only while creating the world.
 * UpdatePhysicsWorld then turns each frame time into one or two RunStep calls, using the
 * accumulator and split flag that s_step keeps between frames. Breakable joints are handled after
 * the last of these steps.
 */
#include "physics/physics_world.h"

#include <memory>
#include <utility>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "physics/breakable_joints.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/sweep_and_prune.h"

namespace {
std::unique_ptr<PhysicsWorld> s_world;
PhysicsStepState s_step;
PhysicsWorldGameHooks s_gameHooks;

// After every world step: the step, then every live body.
void TraceStep(const MultibodySystemImpl& world, float dt) {
    // Leaves before both list walks, so a run without the trace pays only for this test.
    if (!qel::TraceEnabled("physics")) return;
    // Nine significant digits are enough to restore a float exactly. Both halves of a split frame
    // print the same counter, because it goes up only after they have run.
    qel::TracePrint("physics", "step %u %.9g", s_step.counter, static_cast<double>(dt));
    for (const Body* b = world.FirstBody(); b != nullptr; b = b->nextLive) {
        const qel::Vector3& p = b->position;
        const qel::Vector3& v = b->linearVelocity;
        qel::TracePrint("physics", "body %s %.9g %.9g %.9g %.9g %.9g %.9g %x", b->name, static_cast<double>(p.x),
                        static_cast<double>(p.y), static_cast<double>(p.z), static_cast<double>(v.x),
                        static_cast<double>(v.y), static_cast<double>(v.z), b->flags);
    }
    // Then every live geometry with its box as the broad phase holds it.
    for (const Geometry* g = world.FirstGeometry(); g != nullptr; g = g->nextLive) {
        qel::Vector3 min, max;
        // A geometry without a broad-phase box is traced as a point, with min and max both at its
        // world position.
        if (g->box != nullptr) {
            min = g->box->min;
            max = g->box->max;
        } else {
            min = max = g->worldPosition;
        }
        qel::TracePrint("physics", "geom %s %d %d %x %.9g %.9g %.9g %.9g %.9g %.9g",
                        g->body != nullptr ? g->body->name : "-", static_cast<int>(g->type),
                        static_cast<int>(g->collisionClass), static_cast<unsigned>(g->flags),
                        static_cast<double>(min.x), static_cast<double>(min.y), static_cast<double>(min.z),
                        static_cast<double>(max.x), static_cast<double>(max.y), static_cast<double>(max.z));
    }
}

void RunStep(MultibodySystemImpl& world, float dt, int32_t firstHalf) {
    world.Step(dt, firstHalf);
    TraceStep(world, dt);
}
}  // namespace

void PHYSICS_SetWorldGameHooks(const PhysicsWorldGameHooks& hooks) { s_gameHooks = hooks; }

namespace {
PhysicsStepCallback s_stepCallback = nullptr;
}  // namespace

void PHYSICS_SetStepCallback(PhysicsStepCallback callback) { s_stepCallback = callback; }

const PhysicsWorldGameHooks& PHYSICS_GetWorldGameHooks() { return s_gameHooks; }

PhysicsWorld* InitPhysicsWorld() {
    // When creation fails the pointer stays null, so a later call tries again; the registry below
    // is made either way.
    if (gMultibodySystem == nullptr) {
        MultibodySystemImpl* world = MultibodySystem::Create(&kGameMultibodyDesc);
        gMultibodySystem = world;
        if (world != nullptr) {
            world->SetJointEventCallback(s_gameHooks.jointEvent);
            world->SetJointDestroyedCallback(s_gameHooks.jointDestroyed);
            world->SetGravity(qel::Vector4(0.0f, 0.0f, -3.0f, 0.0f));
            world->SetContactValue(0.0f);
            world->SetSolverValueB(0.1f);
            world->SetSolverIterations(5);
            world->SetCacheMatchDistance(10.0f);
            world->SetSolverValueC(1.0f);
            world->SetSolverValueA(5.0f);
            if (s_gameHooks.installPairCallbacks != nullptr) s_gameHooks.installPairCallbacks(*world);
            const MultibodyDesc& d = world->GetDesc();
            if (s_gameHooks.createBodyPairList != nullptr)
                s_gameHooks.createBodyPairList(BodyPairListDesc{0, 150, d.maxJoints + d.maxContacts, d.maxJoints});
        }
    }
    if (!s_world) s_world = std::make_unique<PhysicsWorld>();
    return s_world.get();
}

PhysicsWorld* GetPhysicsWorld() { return s_world.get(); }

// Frees the registry only; gMultibodySystem stays until ReleaseMultibodySystem. The step state and
// the hooks outlive both.
void ShutdownPhysicsWorld() { s_world.reset(); }

void DestroyLevelPhysics() {
    ShutdownPhysicsWorld();
    ReleaseMultibodySystem();
}

void UpdatePhysicsWorld(float frameTime) {
    MultibodySystemImpl* world = gMultibodySystem;
    if (world != nullptr) {
        world->SetDebugDrawContacts(0);
        world->SetDebugDrawRays((gGT.featureFlagsA & kGameFlagDrawRays) ? 1 : 0, qel::Vector4(1.0f, 1.0f, 1.0f, 0.0f));
    }
    AdvanceWarningDisplay();
    // A frame of 1.2 is above 1.1538461, so it restarts the count and is itself already stepped in
    // halves.
    if (frameTime > kPhysicsLongFrame) {
        s_step.accumulator = 0.0f;
        s_step.split = 1;
    } else {
        const float sum = s_step.accumulator + frameTime;
        // Clamping to exactly 90 is what makes the equality test below dependable: 89.5 + 1.0 is
        // stored as 90.0, and that same frame goes back to a single step.
        s_step.accumulator = sum < kPhysicsSplitFrames ? sum : kPhysicsSplitFrames;
        if (s_step.split && s_step.accumulator == kPhysicsSplitFrames) s_step.split = 0;
    }
    // Time beyond the cap is dropped, not carried over: a frame of 3.0 advances the world by 2.0,
    // as two steps of 1.0 each.
    const float dt = frameTime < kPhysicsMaxStep ? frameTime : kPhysicsMaxStep;
    if (world != nullptr) {
        if (s_stepCallback != nullptr) s_stepCallback();
        // Slow motion takes precedence over splitting: a dt of 1.0 becomes one step of 0.05. The
        // accumulator above still counts the unscaled frame time.
        if (gGT.featureFlagsA & kGameFlagPhysicsSlowMotion) {
            RunStep(*world, dt * kPhysicsSlowMotion, 0);
        } else if (s_step.split) {
            RunStep(*world, dt * 0.5f, 1);
            RunStep(*world, dt * 0.5f, 0);
        } else {
            RunStep(*world, dt, 0);
        }
        // Joints the steps loaded past their break group's limit break now,
        // outside the step.
        BreakableJoints_Update();
    }
    // Counts calls, not world steps, and goes up even when there is no world.
    ++s_step.counter;
}

const PhysicsStepState& GetPhysicsStepState() { return s_step; }

void ResetPhysicsStepState() { s_step = PhysicsStepState{}; }
