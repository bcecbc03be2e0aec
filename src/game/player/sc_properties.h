// The player's property functions (agent, item), run by the property pass
// when a state listing their id comes into force; the pass stores the item
// as the id's value whatever the function does.
#pragma once
#include <cstdint>

#include "game/player/player_object_data.h"

class Agent;

// One property message on the state-control channel: `format` with one
// integer.
void SCProp_Say(const char* format, int32_t value);

// 11: the critical section (agent 0 only, nothing from a master's pass):
// a bool, or 36 with 0 off, 1 on, 5 the player's byte; otherwise unchanged.
// Written to the agent, the player's byte and the motion block's copy.
void PSCPF_BlockQueuedTransitions(Agent* agent, const SCProperty* item);
// 72: type 36 with 15, 16 (support 1, 2), 19 (swap; 0 stays), 20 (none);
// anything else logs and clears the support.
void PSCPF_FootSetSupport(Agent* agent, const SCProperty* item);
// 302: a bool (true no gravity, false the normal gravity) or 36 with 194/195.
void PSCPF_PhysicsNoGravity(Agent* agent, const SCProperty* item);
// 17: the processor's layer weight to 0 over n frames (type 17; rate 0 when
// n <= 0). 61: a float weight (capped at 1; bools, negatives and NaN
// ignored), at the layer's own rate or |w - current| / 10.
void PSCPF_BlendFrames(Agent* agent, const SCProperty* item);
void PSCPF_LayerWeight(Agent* agent, const SCProperty* item);
// 167: on, the whole state-flag word becomes 1; off, bit 0x1 clears. 213: a
// true bool sets 0x20000.
void PSCPF_SetStateFlag1(Agent* agent, const SCProperty* item);
void PSCPF_SetStateFlag20000(Agent* agent, const SCProperty* item);
// 231: type 31 the camera word; 36 value 40 the word of the stick's zone
// (23, 24, 21, 22), unchanged without one. 296: type 4 a camera request.
void PSCPF_CameraWord(Agent* agent, const SCProperty* item);
void PSCPF_CameraRequest(Agent* agent, const SCProperty* item);
// 303: true the action word becomes the override word, false clears its two
// top bits. 307: resets the player's motion with the gravity of property
// 302 in force (the normal gravity without one) and clears instance flag
// 0x10000.
void PSCPF_PhysicsOverride(Agent* agent, const SCProperty* item);
void PSCPF_ResetMotion(Agent* agent, const SCProperty* item);
// 332: type 17 n < 0 sets bit -n-1 of the clear mask, n > 0 bit n-1 of the
// set mask, 0 clears both; type 36 clears both.
void PSCPF_AgentBitMask(Agent* agent, const SCProperty* item);

// 13 does nothing; 73 the foot-lock system (any other id logs).
void PSCPF_Nothing13(Agent* agent, const SCProperty* item);
void PSCPF_FootLockSystem(Agent* agent, const SCProperty* item);
// Targeting flags: 16 from a bool item; 15 from the value unless the item is
// a marker (43 keep, 44 inherit); 260 clears 37; 340 (agent 1) flag 3.
void PSCPF_TargetingOption16(Agent* agent, const SCProperty* item);
void PSCPF_TargetingOption15(Agent* agent, const SCProperty* item);
void PSCPF_ClearTargetingOption37(Agent* agent, const SCProperty* item);
void PSCPF_TargetingOption3(Agent* agent, const SCProperty* item);
// 319: a float (12, 13) or integer (17, 18) item as a float, else -1.0.
void PSCPF_PlayerFloat319(Agent* agent, const SCProperty* item);
// The combat options (242-249, 254, 262, 269, 271, 272, 275-280): type 43
// changes nothing, type 44 takes the link parent's value of the id.
void PSCPF_SetCombatOptions(Agent* agent, const SCProperty* item);
