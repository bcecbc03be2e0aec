// The player's directional blend weights: the blend callback its processors
// call for blend types from 20, and the weight function of each type 21-36.
// Every function first clears the processor's weights and then sets the
// slots its grid names; a slot past the processor's track count is never
// written, and a parameter outside its grid picks the nearest cell and
// extrapolates inside it.
#pragma once
#include <cstdint>

#include "anim/anim_component.h"

inline constexpr int32_t kPlayerBlendFirst = 21;
inline constexpr int32_t kPlayerBlendLast = 36;

// The weights of blend type `type` from the processor's three parameters
// (a parameter that is not a number counts as 0). False, with no weight
// changed, for a type outside 21-36.
bool PLAYER_ComputeBlendWeights(AnimProcessor* processor, int32_t type);

// The blend callback of the player's processors (`data` is the player
// instance): the player's part-range record is told the processor, then the
// weights of the record's type; the "player-blend" trace shows them.
bool PLAYER_BlendCallback(const AnimBlendCallbackRecord& record, uintptr_t data);

// The four weight functions with names of their own.
void PlayerBlend_Diamond(AnimProcessor* processor, float p0, float p1);            // 28
void PlayerBlend_LinearSynced(AnimProcessor* processor, float p0);                 // 29
void PlayerBlend_ThreeAxis(AnimProcessor* processor, float p0, float p1, float p2);  // 31
void PlayerBlend_TwoRowGrid(AnimProcessor* processor, float p0, float p1);          // 33
