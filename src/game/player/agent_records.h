// The records an agent's motion block keeps for the state code above the
// runtime: the traversal's room, lookahead and clearance states, the beam
// balance, the vault's choice and the prompt slot. The traversal and the state
// control fill them (markup_traversal.h, beam_balance.h, sc_vault_squeeze.h,
// sc_shared_routines.h); the runtime only holds them.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class Agent;

// The room the traversal keeps in agent 0, its flags (the six low bits are the
// step's), its direction (2 and 6 reverse a hang; 5 up, 6 down a ladder), the
// per-frame callback with its variant, and whether it runs.
struct MarkupTraversalState {
    float roomAhead = 0.0f;
    float roomBehind = 0.0f;
    uint8_t active = 0;
    uint32_t flags = 0;
    int32_t direction = 0;
    void (*callback)(Agent*) = nullptr;
    int32_t variant = 0;   // 1 A, 2 B
};
inline constexpr uint32_t kMarkupTraversalStepBits = 0x3f;

// What the lookahead saw last, in the agent's motion block: the six result
// bits (1 blocked, 2 stop ahead, 4 end, 8 and 0x10 bends of either kind; 0x40
// another item continues the path), the signed distance to what set them,
// the distance of a second probe, and the bend angle (degrees) when valid.
struct MarkupLookaheadState {
    uint32_t result = 0;
    float distance = 0.0f;
    float sideDistance = 0.0f;
    float bendAngle = 0.0f;
    int32_t bendValid = 0;
};
inline constexpr uint32_t kMarkupLookaheadBits = 0x3f;

// What the clearance check keeps in the agent's motion block: the markup
// frame at the target (the lookahead reads it too), the free height it
// measured above the target and whether the ground sweep found ground under
// every sample.
struct MarkupClearanceState {
    qel::Matrix4 frame;
    float height = 0.0f;
    uint8_t sweepResult = 0;
    uint8_t pullUpFree = 0;   // the last ledge pull-up check: 1 free above the attach point
};

// The balance of a player walking a narrow beam (beam_balance.h): the record
// lives in the player's first agent. Angles in radians, times in frame units.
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

// Where the vault choice left things. `choice`: -1 before it is made, 0 the
// way ahead blocked at the vault heights, 1 clear without a landing target
// (a free jump, or a target whose own way is blocked), 2 clear onto the
// markup target the search found (`target`). `mode`: what the classify rays chose
// (3 both clear, else 4, or 5 while the animation is mirrored; 0 before).
// `side`: the side of the facing axis the last probe's hit lay on.
inline constexpr int32_t kVaultNotChosen = -1;
inline constexpr int32_t kVaultBlocked = 0;
inline constexpr int32_t kVaultOver = 1;
inline constexpr int32_t kVaultToTarget = 2;
inline constexpr int32_t kVaultModeClear = 3;
inline constexpr int32_t kVaultModeHand = 4;
inline constexpr int32_t kVaultModeHandMirrored = 5;
// The jump descriptor the vault's landing search runs without property 186.
inline constexpr int32_t kVaultDefaultDescriptor = 100;

struct VaultRecord {
    int32_t choice = kVaultNotChosen;
    int32_t mode = 0;
    float side = 1.0f;
    float heights[2] = {};   // the classify rays' heights above `origin`
    qel::Vector3 origin;     // where the classify rays start
    qel::Vector3 target;     // choice 2: the landing the search found
};

// A prompt slot (the agent's): the prompt object it shows and its state.
struct PromptSlot {
    qel::InstanceHandle instance;
    int32_t state = 0;
};
