// The balance of a player walking a narrow beam: a slow random lean the
// stick counters, the two blend parameters it drives, the fall flag the
// state tables read, and the half turn on the beam. The record lives in the
// player's first agent. Angles in radians, times in frame units.
#pragma once
#include <cstdint>

class Agent;
struct BeamBalanceTuning;

struct BeamBalanceState {
    float targetHeading = -1.0f;    // the segment's heading plus the side angle, [0, 2pi); -1 no beam yet
    float turnedHeading = 0.0f;     // the heading after the last completed half turn
    int32_t segmentIndex = -1;      // the segment targetHeading was computed for
    float elapsed = 0.0f;
    float driftTimer = 0.0f;        // at 0 the drift direction flips
    float rateTimer = 0.0f;         // at 0 a new drift rate is drawn
    float maxLeanTime = 0.0f;       // time with the lean parameter at its limit
    float dangerTime = 0.0f;        // time with the stick beyond the safe angle
    float safeTime = 0.0f;          // time back inside it
    float pauseTimer = 0.0f;        // while positive nothing drifts
    float sinceCorrection = 0.0f;   // time since the last counter-steer
    float driftRate = 0.0f;         // signed lean change per time unit
    float lean = 0.0f;
    float headingError = 0.0f;
    float outputLean = 0.0f;        // leanParam times the danger band's width, negated unless mirrored
    float leanTarget = 0.0f;        // -1..1
    float paramVelocity = 0.0f;
    float leanParam = 0.0f;         // blend parameter 0, -1..1
    float slopeParam = 0.0f;        // blend parameter 1, -1..1
    float turnSpeed = 0.0f;         // of the half turn, about -1..1
    float lastStickAngle = 0.0f;    // relative to the beam, at the last direction change
    float lastReversalTime = 0.0f;
    float reversalInterval = 0.0f;  // smoothed time between stick reversals
    float lastStickHeading = 0.0f;  // while the stick was pushed
    int32_t dangerSide = 0;         // 0 none, 1 or 2
    uint8_t driftNegative = 0;      // set: the drift rate is negated
    uint8_t fallFlag = 0;           // the player has lost balance
    uint8_t mirrored = 0;           // the processor's mirror request
    int32_t stickSide = 1;          // 1 or 2: side of the last stick direction change
};
// The sway slots of the balancing states (start, mirror check, reset) know
// the same record by this name.
using BalanceSway = BeamBalanceState;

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
