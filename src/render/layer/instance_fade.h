// Instance fades set by effect instructions: a fade value (0 visible, 1 gone)
// moved towards a target at a rate per tick by the frame's fade pass, the
// state byte the drawing reads, and the tint. Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// On the instance, or with `onLink` on its link slot 2 (none: nothing): the
// target and state byte are stored; with ticks the fade runs (fading on,
// faded out off, rate = (target - value) / ticks); without, the value jumps
// to the target and the instance is faded out exactly when the target is 1.
void FX_SetInstanceFade(Instance* owner, int32_t state, float target, int32_t ticks, bool onLink);
// From fade row `row` of the owner's (or the given) effect tables: start,
// target and ticks (x 4096 values), a model-part bit + 1, a tint and a state
// (a negative state with a part bit adds part bit - 1 to it and clears that
// part bit, and writes the alternate fade value instead of the fade value).
// False when the row is missing.
bool FX_SetInstanceFadeFromRow(Instance* owner, const void* object, const void* table, int32_t row, bool onLink);
