// What agent 0 does while the grapple hook holds something: it drives the
// rope's user body (the body that hangs for the player), pulls the hooked
// object, reels, damps and caps the swing, tracks the stick and turns the
// player instance to match the body. Activities do nothing without a grapple
// item; those that move bodies ("local") also do nothing for a player the
// partner drives in an online game, whose own machine runs that physics.
// Game thread only.
#pragma once
#include <cstdint>

class Agent;
struct Instance;
class Player;

// Free fall carrying the swing velocity (id 112, after enter).
void PSCAF_A_Grapple_Release(Agent* agent);
// Message 269 to the player (data 7 with a local network controller, else 6)
// unless the rope's flag bit 0x2 is set (id 114, after enter).
void PSCAF_A_Grapple_CheckRope(Agent* agent);
// The tug: the user body made, the counters reset, message 265 (id 115,
// after enter); then the eased pull each frame.
void PSCAF_A_Grapple_TugStart(Agent* agent);
void PSCAF_P_Grapple_Tug(Agent* agent);
// The hang: the body held against gravity, the hooked object pulled, the
// walls probed, the player aligned (id 116, per frame).
void PSCAF_P_Grapple_Hang(Agent* agent);
// The wall rappel's start (id 117, after enter).
void PSCAF_A_Grapple_WallRappelStart(Agent* agent);
// The wall plant (id 118): after enter stores its target; the partner's
// player only gets its remote flag; exit clears it.
void PSCAF_A_Grapple_WallPlant(Agent* agent);
void PSCAF_X_Grapple_WallPlant(Agent* agent);
// The wall run (id 119): the wall in front probed on enter, the run started
// after enter.
void PSCAF_E_Grapple_WallRunProbe(Agent* agent);
void PSCAF_A_Grapple_WallRunStart(Agent* agent);
// The timed reel-in (id 120).
void PSCAF_X_Grapple_Reel(Agent* agent);
void PSCAF_P_Grapple_Reel(Agent* agent);
// Damping of the user body (id 121).
void PSCAF_X_Grapple_Damp(Agent* agent);
void PSCAF_P_Grapple_Damp(Agent* agent);
// The swing (id 122).
void PSCAF_A_Grapple_Swing(Agent* agent);
void PSCAF_X_Grapple_Swing(Agent* agent);
void PSCAF_P_Grapple_Swing(Agent* agent);

// Places and turns the player instance to the hanging user body: facing the
// wall when a wall contact is found, else along the rope.
void PLAYER_GrappleAlignHang(Instance* instance, Player* player);
// The forward / backward swing-state machine: |axial| past 1 - c with the
// stick held enters forward (axial >= 0) or backward, stamping the game
// times; anything else leaves the state, stamping its end.
void PLAYER_TrackSwingInput(Agent* agent, float axial, float magnitude, float coneSine);
