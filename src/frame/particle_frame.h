// The gameplay frame's particle and effect step: ParticleSystem::UpdateFrame
// and its post-update (render/layer/particle_system.h declares them), and the
// values the frame publishes for the other per-frame passes.
#pragma once
#include <cstdint>

// Whole 1/30 s frames that passed in the last particle update; the dynamic
// lights count their ages and lives in these.
extern int32_t gParticleWholeFrames;

// A value that moves toward its target at `rate` per frame.
struct ParticleApproachValue {
    float target = 0.0f;
    float current = 0.0f;
    float rate = 0.0f;
};
extern ParticleApproachValue gParticleApproach;
void ApproachValue_Step(ParticleApproachValue& value, float frameTime);

// Live particles below which a frame's update batches all run on the calling
// thread instead of being handed to the workers (see UpdateFrame).
constexpr int32_t kLiveParticlesWorthSpreading = 1024;

// Collision classes particles hit (classes 0, 1 and 16).
constexpr uint32_t kParticleCollisionClasses = 65539;
// Bit of a hit face's flags that forbids decals.
constexpr uint32_t kFaceNoDecal = 0x8;
