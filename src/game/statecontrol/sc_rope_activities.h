// The rope states' own activities: hanging on and letting go of the rope,
// the swing's end, pushing off, the landing check, the partner's anchor
// byte, the rope's animation blends and play speeds, and the upper body's
// rope release and fire. Activities that touch the rope do nothing for a
// replica player in a session (its own machine moves the rope) and nothing
// without the player's rope; replicas take their blends from their remote
// controller. Game thread only.
#pragma once

class Agent;
struct Instance;
class Player;

// The player's rotation to (0, 0, yaw of the stored stick vector); a zero
// stick keeps the yaw (agent 0, id 113, start).
void PSCAF_TurnToStick(Agent* agent);
// The rope's user body and its joint freed; message 266 to the player (id
// 115, exit).
void PSCAF_Rope_EndReel(Agent* agent);
// Hanging on (id 116, start) and letting go (id 116, exit).
void PSCAF_Rope_Hang(Agent* agent);
void PSCAF_Rope_Unhang(Agent* agent);
// The swing's end: push vector, flag word and counter cleared, the rope's
// climb stopped (id 117, exit).
void PSCAF_Rope_EndSwing(Agent* agent);
// The partner-anchor byte 0 (id 119, exit) and 1 (id 124, start).
void PSCAF_Rope_ClearPartnerAnchor(Agent* agent);
void PSCAF_Rope_SetPartnerAnchor(Agent* agent);
// The user body pushed off against the facing (id 120, start).
void PSCAF_Rope_PushOff(Agent* agent);
// What lies ahead of the landing player kept, the partner byte 0 (id 124,
// exit).
void PSCAF_Rope_LandCheck(Agent* agent);
// The processor's blends and play speeds: climbing (id 126), the stick's
// rate (127), the swing against the rope (130), the hang against the
// facing (131).
void PSCAF_Rope_ClimbAnim(Agent* agent);
void PSCAF_Rope_StickRate(Agent* agent);
void PSCAF_Rope_SwingAnim(Agent* agent);
void PSCAF_Rope_HangBlend(Agent* agent);
// Play speed 1 on the player's first processor (ids 127-130 and 137, exit).
void PSCAF_ResetPlaybackRate(Agent* agent);
// The upper body lets the rope go (agent 1, id 133, exit; the grapple in
// use is released with it) and fires it (id
// 134, start: messages 272 then 261 to the rope).
void PSCAF_Rope_Release(Agent* agent);
void PSCAF_Rope_Fire(Agent* agent);

// The swing's pump, brake, latches and climb (id 117, per frame), and the
// turn toward the swing plane (id 125: start, then per frame).
void PSCAF_Rope_Swing(Agent* agent);
void PSCAF_Rope_BeginTurn(Agent* agent);
void PSCAF_Rope_Turn(Agent* agent);

// The upper body recalls the rope (agent 1, id 135, exit): a rope the
// player owns (its item was born to the player) is told to play its holster
// animation (message 388 out, the item record's holster byte).
void PSCAF_Rope_Recall(Agent* agent);

// The player whose partner-anchor byte the rope's anchor stands for: none
// unless the anchor is a player instance; the anchor's player when it is
// another instance; the player at the rope's user end when it is `player`.
Player* PLAYER_RopePartnerAnchorPlayer(Instance* player);
