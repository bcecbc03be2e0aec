// Model particles: particles of an effect drawn as a model, each through a
// drawable and a scene entity of its own. An emitter with model particles
// makes its particles so; before the scene draws a view, every model particle
// the first player's view sees gets its world matrix and the others are
// hidden (never removed: they come back once seen again). Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct ObjectModelHeader;
struct Particle;
class ParticleSystem;

constexpr uint8_t kParticleModelDrawClass = 3 << 5;

// Turns a particle into a model particle of `model` (draw class 3, owned by
// `source` and released with it): `slot` names the model bone whose bind
// offset it hangs by (below 1: none), `scale` multiplies its size. Its
// drawable copies the source's model parameters and shows the particle's
// alpha; its entity stays hidden until a view places it. Without a model or
// a world scene it stays a model particle that draws nothing.
void FX_MakeModelParticle(Particle& particle, const ObjectModelHeader* model, Instance* source, int32_t slot,
                          float scale);
// Lets the particle's entity, and with it its drawable, go; an entity of a
// world scene replaced since went with that scene and is only forgotten.
void FX_ReleaseModelParticleEntity(Particle& particle);
// Every particle of the system's model-particle chain: seen from the first
// player's view (its model's bounding radius about its position) it gets
// the matrix of its three rotation angles, its size times its scale and its
// position (less its bone's turned bind offset) and is shown; else hidden.
void PlaceModelParticles(ParticleSystem& system);
// PlaceModelParticles when the system has a model-particle chain.
void PlaceModelParticlesForView(ParticleSystem* system);
