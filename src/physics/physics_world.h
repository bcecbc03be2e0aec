// The game's physics world: made once by the game's set-up (InitPhysicsWorld,
// which creates gMultibodySystem with the game's counts and parameters) and
// destroyed by DestroyLevelPhysics; the frame's step turns each frame time into
// one or two world steps (UpdatePhysicsWorld). Beside it live the joint
// feedback manager's registry. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "physics/multibody_system.h"

struct JointFeedbackRegistry {
    int32_t recordCount = 0;
};

struct PhysicsWorld {
    JointFeedbackRegistry jointFeedback;
};

// The creation record of the game's body-pair list: initial contents (none),
// the capacity of both sample arrays, the joint table's size and the flag
// byte (only its low byte is kept).
struct BodyPairListDesc {
    int32_t initialContents = 0;
    int32_t capacity = 150;
    int32_t jointTableSize = 0;
    int32_t flag = 0;
};

// What the game puts into every world it makes: its joint event and
// joint-destroyed hooks, its collision-class pair filters and responses, and
// its body-pair list. Installed once at start-up by the game; a null entry
// leaves that part out.
struct PhysicsWorldGameHooks {
    MultibodySystemImpl::JointEventCallback jointEvent = nullptr;
    MultibodySystemImpl::JointDestroyedCallback jointDestroyed = nullptr;
    void (*installPairCallbacks)(MultibodySystemImpl& world) = nullptr;
    void (*createBodyPairList)(const BodyPairListDesc& desc) = nullptr;
};
void PHYSICS_SetWorldGameHooks(const PhysicsWorldGameHooks& hooks);
const PhysicsWorldGameHooks& PHYSICS_GetWorldGameHooks();

// Creates the world (gMultibodySystem) with the game's counts, hooks,
// parameters and pair callbacks, and the registry, when there are none;
// returns the registry's record.
PhysicsWorld* InitPhysicsWorld();
PhysicsWorld* GetPhysicsWorld();   // null before InitPhysicsWorld
void ShutdownPhysicsWorld();
// Leaving a level or the game: the world and its joint-feedback registry go;
// the next level load makes a fresh world (InitPhysicsWorld). Safe without a world.
void DestroyLevelPhysics();

// Frame times above this (15/13 of a frame) split the following frames into
// two half steps until 90 frames have passed.
inline constexpr float kPhysicsLongFrame = 1.1538461f;
inline constexpr float kPhysicsSplitFrames = 90.0f;
inline constexpr float kPhysicsMaxStep = 2.0f;
inline constexpr float kPhysicsSlowMotion = 0.05f;
// Game flag bits (GameTracker::featureFlagsA) the step reads.
inline constexpr uint32_t kGameFlagPhysicsSlowMotion = 0x100;
inline constexpr uint32_t kGameFlagDrawRays = 0x800000;

// Game work that runs with the world's step: once a frame, before the world
// steps (the grapple ropes' update). One slot, the game's, set at start-up;
// null runs nothing.
using PhysicsStepCallback = void (*)();
void PHYSICS_SetStepCallback(PhysicsStepCallback callback);

// The frame's step of the world by `frameTime` (in frames): one step of at
// most 2.0 frames, two half steps while splitting, or one step of 0.05 of it
// in slow motion; then the breakable joints the steps overloaded break
// (BreakableJoints_Update) and the step counter goes up. Nothing moves without
// a world.
void UpdatePhysicsWorld(float frameTime);

// The game step's state: the long-frame accumulator, the split flag and the
// counter of UpdatePhysicsWorld calls (contact handlers stamp it).
struct PhysicsStepState {
    float accumulator = 0.0f;
    uint8_t split = 0;
    uint32_t counter = 0;
};
const PhysicsStepState& GetPhysicsStepState();
// Back to the start (tests).
void ResetPhysicsStepState();

