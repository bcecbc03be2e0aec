// Small activity slots of the player's first agent: the switch onto the jump
// target, the turn's move value, the upright body, the stored attach frame
// played as an alignment, the balance record's start, mirror check and
// reset, and the limb-lock selection a state makes and gives back.
#pragma once
#include <cstdint>

namespace qel {
struct Vector3;
}
class Agent;
struct BeamBalanceState;

// With both a jump target and an attached item: the distance blend, then
// off the attached item and onto the jump target (26 enter, enter-shared).
void PSCAF_E_Markup_SwitchToJumpTarget(Agent* agent);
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

// The balance record of the first agent: cleared and started on the segment
// under the player (39 after-enter); a mirror change of the processor
// negates the lean and drift and writes them by the graph's mode (39
// after-enter-shared); cleared (40, all four entry slots).
void Balance_Reset(BeamBalanceState& state);
void BalanceSway_CheckMirror(BeamBalanceState& state, Agent* agent);
void PSCAF_A_Balance_Start(Agent* agent);
void PSCAF_B_Balance_Update(Agent* agent);
void PSCAF_A_Balance_Reset(Agent* agent);

// The limb locks a state leaves: property 79 always, the foot (77), 78 and
// 80 when the agent's flags say they are in force (42 exit). Entering: every
// controller off, then the ones property 80 names on (42 enter).
void PSCAF_X_LimbLock_Restore(Agent* agent);
void PSCAF_E_LimbLock_Select(Agent* agent);
