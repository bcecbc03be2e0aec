// The balance of a player walking a narrow beam: a slow random lean the
// stick counters, the two blend parameters it drives, the fall flag the
// state tables read, and the half turn on the beam. The record lives in the
// player's first agent. Angles in radians, times in frame units.
#pragma once
#include <cstdint>

#include "game/player/agent_records.h"

class Agent;
struct BeamBalanceTuning;

namespace BeamBalance {

// Starts the segment under the player: side, target heading and, when the
// heading changed, a new pause, drift and lean. Nothing without a segment.
void Begin(BeamBalanceState& state, Agent* agent);
// One frame of the balance.
void Update(BeamBalanceState& state, Agent* agent);
// One frame of the half turn on the beam.
void UpdateTurn(BeamBalanceState& state, Agent* agent, bool firstFrame);
// For a beam that moves with its instance: the target heading again and,
// when it changed, the segment's horizontal direction into the player.
void Realign(BeamBalanceState& state, Agent* agent);
// The stick angle relative to the beam (lastStickAngle while released);
// lateralOnly keeps only the stick's sideways part.
float GetInputAngle(const BeamBalanceState& state, const Agent* agent, bool lateralOnly);
// The stick heading (relative: rebuilt from the lateral angle), or the last
// one while released.
float GetInputHeading(const BeamBalanceState& state, const Agent* agent, bool relative);
void ClearFall(BeamBalanceState& state);
// The yaw the lean turns the player to (or its input heading).
float StoreLeanYaw(const BeamBalanceState& state, const Agent* agent);
// The balance block the state and the beam's markup kind choose; null
// without object data.
const BeamBalanceTuning* GetTuning(const BeamBalanceState& state, const Agent* agent);

}  // namespace BeamBalance

void PSCAF_P_Beam_Turn(Agent* agent);        // 9 Process
void PSCAF_P_Beam_Balance(Agent* agent);     // 39 Process
void PSCAF_X_Beam_ClearFall(Agent* agent);   // 39 Exit
void PSCAF_P_Beam_Realign(Agent* agent);     // 41 Process
