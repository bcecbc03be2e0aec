// The grapple rope's animation drivers: play speeds and blend values the
// rope, the wall contacts and the swing velocity give the player's
// processors, and the upper body's aim at the grapple's point. A player the
// partner drives takes its blend values from its remote controller. Game
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class Player;
struct AimPoseModelSet;
struct Instance;

// The agent's processor back to play speed 1 (agent 0, id 126, exit).
void PSCAF_X_Grapple_ResetPlaySpeed(Agent* agent);
// Runs the per-frame activity of id 131 once on entry (agent 0, id 131).
void PSCAF_E_Grapple_RunFirstStep(Agent* agent);
// The grapple raised to aim: the raised byte set and the player's two
// grapple prims of its physics proxy switched off (agent 1, id 133, after
// enter).
void PSCAF_A_Grapple_AimStart(Agent* agent);
// The upper body's aim track: the tug-failed bit let go with the grapple
// button, the swing velocity sampled (unless property 219), the aim point
// kept (agent 1, id 133, per frame).
void PSCAF_P_Grapple_AimTrack(Agent* agent);
// The upper body's aim pose (agent 1, id 136, per frame and enter).
void PSCAF_P_Grapple_AimPose(Agent* agent);

// Where the grapple aims: zero without a grapple item; the rope's end when
// the anchor holds a live instance; the previous point while the state asks
// for the aim point (targeting flag 11); the item's aim target while it
// names one (the target point of its value, else the target's position;
// zero once the target is gone); else 1580.25 along the aim stick (when
// longer than 0.25) or the heading from the player's position.
qel::Vector3 PLAYER_GetGrappleAimPoint(qel::Vector3& out, Instance* player);

// The aim pose's two blend values from the item's model set and vertical
// limits (degrees; the item's when above 0, else the player's): false, with
// both values left, when no target or the set has neither a model for
// `animation` nor one of default key 0 (logged: the set is data).
bool PLAYER_GrappleAimPoseValues(Instance* player, const AimPoseModelSet* set, int32_t animation, float itemLimit,
                                 float playerLimit, float out[2]);

// The wall-run blend's target: the angle between the rope direction d and
// the velocity direction, in eighths of a turn, signed by which side of the
// rope (seen from the wall of normal n) the velocity points, within [-1, 1];
// then moved from `previous` by at most `limit`. A zero velocity or rope
// gives 0 as the target.
float PLAYER_GrappleSideBlend(const qel::Vector3& n, const qel::Vector3& d, const qel::Vector3& w, float previous,
                              float limit);
// A play speed from a speed: slow + speed / (top - bottom) x (fast - slow),
// within [slow, fast]; a range of no width gives the slow speed.
float PLAYER_GrappleRangeSpeed(float speed, float bottom, float top, float slow, float fast);

// Agent 0's wall-run play speed from the swing along the wall property 215
// chooses (id 128, per frame); the wall-run blend from the rope and the
// swing along the wall, moved at most the rate limit a frame, with the rope
// walk's play speed (id 129, per frame); the lateral blend along the wall
// below (id 132: after enter only with property 53, at once; per frame by
// the rate limit); agent 1's wall-run blend from the facing (id 137, per
// frame). A player the partner drives takes the replicated blend.
void PSCAF_P_Grapple_WallRunSpeed(Agent* agent);
void PSCAF_P_Grapple_WallRunBlend(Agent* agent);
void PSCAF_A_Grapple_LateralBlend(Agent* agent);
void PSCAF_P_Grapple_LateralBlendStep(Agent* agent);
void PSCAF_P_Grapple_WallRunUpper(Agent* agent);

// The swing tuning the player's object data points at, else the all-zero
// record.
struct PlayerObjectData;
struct PlayerSwingTuning;
const PlayerSwingTuning& PLAYER_SwingTuningOf(const PlayerObjectData* data);
