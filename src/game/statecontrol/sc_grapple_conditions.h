// The conditions of a player hanging on the grapple rope (agent 0, and the
// rows marked for both agents): what the rope, the player's grapple state
// block and the world around them say, for the rope states to choose between
// hanging, swinging, rappelling, stepping off and letting go. The detectors
// that find something write it into the player's grapple slots only when
// they succeed; a slot keeps its value when a later condition of the same
// transition fails. Without a grapple item, rope or the body a condition
// measures from, it measures false (or 0). Game thread only.
#pragma once
#include <cstdint>

class Agent;
struct ConditionScratch;
struct SCCondition;

struct PlayerSC_Grapple {
    // The wall below the hanging player was found (200).
    static bool HangWallContact(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The player hangs far enough below the rope's end point (201).
    static bool IsBelowAttachPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Ground within the object data's short (203) or long (204) reach.
    static bool GroundDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The wall probe at the bottom of the rope's arc hits (205).
    static bool WallDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // A wall against the swing plane's normal: stores the lateral-wall slot (207).
    static bool SupportDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // A ledge to grab with room on the rope above the player: the attach
    // target's point, else a free way ahead with a flat top under its end;
    // stores the result slot (209).
    static bool WallLedgeDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // A wall to the player's side: stores the lateral-wall slot (210).
    static bool LateralWallDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The rope hangs steeply enough above the player (211).
    static bool RopeSupportDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The player can step onto what lies toward the rope's end (212).
    static bool StepOnDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // An overhang above the player; without a swing plane it stores the
    // result slot (213).
    static bool OverhangDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Sliding along the chosen contact: something blocks the slide (214), or
    // nothing is there to hold on to (215). Below a lateral speed of 15.8025
    // neither.
    static bool BarrierDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    static bool FlailDetected(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The hooked object may be tugged and the rope is long enough (216).
    static bool TugAllowed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Reeling started before now, and property 208 when it is set (217).
    static bool ReelTimeReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Neither swing start nor rappel entry marked, and property 209 (218).
    static bool FreeHangAllowed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The player is marked by a rappel entry, or another player stands on it (219).
    static bool StruggleEnabled(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Bit 0x4 of the hook's aim-target word (220).
    static bool HookTargetFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The swing side class 1 or 2 (222: 160 never, 163, 164).
    static bool SwingSide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Reeling in 4, out 8, else 0 (226: 160, 161, 162).
    static bool RappelDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // The rope's swing angle in whole degrees, at least the operand (229).
    static bool SwingAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Speed bands 156-159 of the rope velocity in the wall's plane (236),
    // across the rope (237) and along it (238).
    static bool RappelSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    static bool RappelLateralSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    static bool RappelMesialSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    // Two-bit histories of flag bits 0x4000 (240) and 0x8000 (241): 0 off,
    // 1 on, 2 went off, 3 went on since the previous evaluation.
    static bool StateBit14(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
    static bool StateBit15(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
};

// The simpler rope rows.
bool PSCCF_Rope_AnchorKind6(Agent* agent, ConditionScratch* scratch, const SCCondition* item);        // 196
bool PSCCF_Rope_Flag10(Agent* agent, ConditionScratch* scratch, const SCCondition* item);             // 197
bool PSCCF_Rope_StickLonger(Agent* agent, ConditionScratch* scratch, const SCCondition* item);        // 198
bool PSCCF_Rope_WallSlotValid(Agent* agent, ConditionScratch* scratch, const SCCondition* item);      // 199
bool PSCCF_Rope_NotFullLength(Agent* agent, ConditionScratch* scratch, const SCCondition* item);      // 202
bool PSCCF_Rope_NearOverhang(Agent* agent, ConditionScratch* scratch, const SCCondition* item);       // 206
// The rope's end lies behind the edge the attach target (else the stored
// surface) runs along; stores the result slot (208).
bool PSCCF_Rope_PastEdge(Agent* agent, ConditionScratch* scratch, const SCCondition* item);           // 208
bool PSCCF_Rope_ClimbDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);     // 221
bool PSCCF_Rope_ClimbDirection2(Agent* agent, ConditionScratch* scratch, const SCCondition* item);    // 223
bool PSCCF_Rope_SwingSide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);          // 224
bool PSCCF_Rope_ClimbState(Agent* agent, ConditionScratch* scratch, const SCCondition* item);         // 225
bool PSCCF_Rope_WallPlaneSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);     // 228
bool PSCCF_Rope_LengthAtLeast(Agent* agent, ConditionScratch* scratch, const SCCondition* item);      // 234
bool PSCCF_Rope_AnchorWithinReach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);  // 235
bool PSCCF_Rope_SwingSideOfPlane(Agent* agent, ConditionScratch* scratch, const SCCondition* item);   // 239
