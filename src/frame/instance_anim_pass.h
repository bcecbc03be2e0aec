// The gameplay frame's per-frame animation pass over the active instances:
// placement history, damage over time, timed area effects, fades, falling
// out of the world, the removal list, distances, attached sounds and every
// animation processor's own step. The instance process handlers, spline players and family steps
// run in the frame's process pass, not here.
#pragma once
#include <cstdint>

struct Instance;

// The pass. With the paused menu (game mode 6) or the frozen frame only
// instances whose object runs in the menu (or, frozen, whose third flag word
// has 0x10) are processed; distances and processors are updated for all.
void UpdateInstanceAnimations();

// One fade step of rate x frame time toward the target (see Instance::fade);
// on arrival the fading flag clears. A hidden instance stops fading at 0.
void INSTANCE_UpdateFade(Instance* instance);

// The per-frame pose pass after the physics step: instances whose matrices
// were built (and, in the paused menu, those whose object is posed while
// paused) run camera following, their bone chains and springs, their
// particle chains and the game's post-pose hook.
void INSTANCE_UpdatePoseComponents(float dt);

// The "bone" trace of the gameplay frame, once the cloth bones are in place.
void INSTANCE_TraceBones(int32_t frame);
