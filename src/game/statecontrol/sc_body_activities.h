// Small activity slots of the player's first agent: the switch onto the jump
// target, the turn's move value, the upright body, the stored attach frame
// played as an alignment, the balance record's start, mirror check and
// reset, and the limb-lock selection a state makes and gives back.
#pragma once
#include <cstdint>

namespace qel {
struct Vector3;
}
#include "game/traversal/beam_balance.h"

class Agent;

// With both a jump target and an attached item: the distance blend, then
// off the attached item and onto the jump target (26 enter, enter-shared).
void PSCAF_E_Markup_SwitchToJumpTarget(Agent* agent);
// With a jump target: onto it (no offset, angle 0), and out = its point
// less `point`; else out = 0 and false.
class Player;
bool PlayerToJumpTargetOffset(Player* player, qel::Vector3& out, const qel::Vector3& point);
// The agent's move value from float property 52 (either agent, 0 without
// it); the turn in place cleared (27 exit).
void PSCAF_X_Move_SetTurnValue(Agent* agent);
// Unless property 62 is positive the instance keeps only its yaw (34
// after-enter); while it is, the rotation eases toward the yaw alone by 1/n,
// n counting the frames from 1 (34 per-frame).
void PSCAF_A_Body_KeepYaw(Agent* agent);
void PSCAF_P_Body_BlendToYaw(Agent* agent);
// The stored attach frame played as the approach alignment (36 after-enter).
void PSCAF_A_Markup_ApplyStoredFrame(Agent* agent);

// The rope pull's steps toward `point`: n = floor(distance / step), the
// player's rope step count n from three steps up, else 2; the processor's
// root reaches the point over n frames (over its animation for n = 0). A
// step of 0 or less counts no steps.
void Rope_SetStepAnim(const qel::Vector3& point, float step, Agent* agent);
// The pull record: the state word of the grapple the player holds (the
// device's GrappleGearState; idle without one). While the shot is fired (2)
// or flies (3) the pulls wait.
uint32_t Rope_PullState(const Agent* agent);
// One step of a pull: the linked instance's own rope step length when it is
// a player whose tuning gives one, else the player's own (0 without).
float Rope_StepLength(const Agent* agent);
// With a linked instance, unless the shot is being fired: step toward it,
// up to both proxies' radii short of it (37 after-enter).
void PSCAF_A_Rope_PullToPartner(Agent* agent);
// With a linked instance, unless the shot is fired or flies: step toward
// its grip, its own grip offset in front of it (38 after-enter).
void PSCAF_A_Rope_PullToGrip(Agent* agent);
// While the shot is fired or flies: the root held where the player stands
// (38 per-frame).
void PSCAF_P_Rope_HoldTime(Agent* agent);
// While the shot is fired: held like that; otherwise the pull keeps up with
// a linked instance that moved: when its step count differs from the frames
// the alignment has left, the alignment grows by the difference and aims
// at the new goal (37 per-frame).
void PSCAF_P_Rope_FollowLinked(Agent* agent);

// The balance record of the first agent: cleared and started on the segment
// under the player (39 after-enter); a mirror change of the processor
// negates the lean and drift and writes them by the graph's mode (39
// after-enter-shared); cleared (40, all four entry slots).
void Balance_Reset(BeamBalanceState& state);
// The start: the record cleared, the processor's present mirror taken as the
// one seen last, the facing controller's stick heading kept as the one to
// fall back on while the stick is released, then BeamBalance::Begin on the
// segment under the player (nothing more off a beam).
void BalanceSway_Start(BalanceSway& state, Agent* agent);
void BalanceSway_CheckMirror(BeamBalanceState& state, Agent* agent);
// The balance block the state and the beam choose (BeamBalance::GetTuning);
// null without object data.
const BeamBalanceTuning* BalanceSway_TuningFor(const Agent* agent);
// The stick heading the balance reads (relative: rebuilt from its sideways
// part around the beam's heading), or the stored one while released.
float BalanceSway_Input(const Agent* agent, bool relative);
void PSCAF_A_Balance_Start(Agent* agent);
void PSCAF_B_Balance_Update(Agent* agent);
void PSCAF_A_Balance_Reset(Agent* agent);

// The limb locks a state leaves: property 79 always, the foot (77), 78 and
// 80 when the agent's flags say they are in force (42 exit). Entering: every
// controller off, then the ones property 80 names on (42 enter).
void PSCAF_X_LimbLock_Restore(Agent* agent);
void PSCAF_E_LimbLock_Select(Agent* agent);
