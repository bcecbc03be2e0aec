// The generic conditions every agent answers and the condition tests the
// player's own conditions share: the move direction and speed tests, the
// stick, slope, edge-rule, markup-heading and water tests, the button test
// and the both-agents property test. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/state_control.h"

// The owner's TuningData entry `index` as an integer (floats truncated, bools
// 0/1, 0 when there is none) or as a float (other kinds 0.0).
int32_t SCCond_TuningIntOperand(Agent* agent, int32_t index);
float SCCond_TuningFloatOperand(Agent* agent, int32_t index);
// Measured integer against the operand: mode 1 at least, 2 at most, any other
// equal; then the negate bit.
bool SCCondTest_CompareInt(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t value,
                           int32_t mode);
// A status condition: the scratch keeps this evaluation's result (bit 0) and
// the previous evaluation's (bit 1); comparisons 0 off, 1 on, 2 went off, 3
// went on.
using SCStatusTest = bool (*)(Agent* agent, const SCCondition* item);
bool SCCondTest_DeferStatusCheck(Agent* agent, ConditionScratch* scratch, const SCCondition* item, SCStatusTest test);
// The move-speed zone (1, 2, 4, 8) of `speed` with hysteresis; comparisons
// 21-25.
bool SCCTest_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float speed);
struct MarkupItem;
// The snapshot chain the current track's root motion runs from: the
// transition's, while the track has the root-motion flag; else null.
void* AnimProcessor_RootMotionBlock(AnimProcessor* processor);
// Whether the processor's current track runs the root motion of a transition.
bool AnimProcessor_IsRootMotionActive(AnimProcessor* processor);

bool SCCondFunction_StateCode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_TimeInState(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_HasQueuedTrans(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_Jump(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationEnded(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationTransitioning(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationTransitioningProcessor0(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item);
bool SCCondFunction_AnimationTransitioningProcessor1(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item);
bool SCCondFunction_AnimationMirrored(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_InWater(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationCriticalSection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The owner's velocity heading relative to its facing through the sector test
// (58, 64) or the left/right test (60); not cached here, the tests cache.
bool SCCondFunction_VelocityMoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_VelocityMoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// The move-direction tests of an angle (radians, relative to the facing). The
// sector test: bounds from properties 134-137 (degrees; with property 141 from
// the current weapon's answer to query 54 when that is finite), hysteresis
// 140 toward the previous sector, property 9 mirroring on a mirrored processor;
// comparisons 26-48 name forward, back, left or right. The left/right test:
// comparisons 28 left, 29 right. Both keep the sector per evaluation stamp and
// in the motion block.
bool PSCCF_MoveDirTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// "--- <name> unhandled condition (<comparison>) ---" on the condition channel.
void SCCond_Unhandled(const char* name, int32_t comparison);
bool PSCCF_MoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// The sector (1 forward, 2 back, 4 left, 8 right) of `angle`, stored in the
// motion block.
int32_t PSCCF_MoveDirSectorOf(Agent* agent, float angle);
// The sector of a direction vector by yaw (properties 134-137, defaults 45,
// 135, -135, -45) and its pitch flags (16 at most property 138, else 32 at
// least 139; defaults 45, -45); comparisons 26-39 (38 flag 32, 39 flag 16).
// Cached per evaluation stamp.
bool PSCCF_MoveDirSpherical(Agent* agent, ConditionScratch* scratch, const SCCondition* item,
                            const qel::Vector3& direction);
// The five-case test of a direction code (1-4) a condition cached in its
// scratch: 49-52 code 1-4, 53 no code; other comparisons are false whatever
// the negate bit.
bool SCCond_DirectionCase(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The player's movement-stick conditions: 57 the stick magnitude through
// SCCTest_MoveSpeed (agent 1 on its link parent's properties and zone memory,
// false without one), 75 the motion block's move speed, 58 the stick
// direction by comparison through PSCCF_MoveDirTest, 60 left or right, 72 the
// held heading against the facing.
bool PSCCF_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveSpeedLinked(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveSpeedPlayer(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StickLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HeldHeadingVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 78-80: the stick's angle relative to the player in degrees against the
// operand (at least, at most, equal).
bool PSCCF_StickAngleDegrees(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 59: the stick's heading against the heading to the player's aim point; 67:
// that heading against the facing (both through PSCCF_MoveDirTest).
bool PSCCF_MoveDirToAimPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AimPointVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 64: the owner's velocity in the player's frame (26-29) or against the
// heading to the stick point (30-33); 76: the stick's heading against the
// heading to the stick point (both through PSCCF_MoveDirTest).
bool PSCCF_MoveDirMomentum(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 62: the move stick's direction code (1 forward, 2 back, 3 left, 4 right,
// 0 at rest), cached per stamp, through SCCond_DirectionCase.
bool PSCCF_MoveRequestKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The support's slope against the facing: 1 facing up it, 2 down it (the
// slope's part along the facing is the larger), else 4 across to the
// positive-yaw side, 3 to the other; 0 without a support segment.
int32_t PSCCF_SupportSlopeMeasure(Agent* agent);
// 63: that measure while the support is flagged 0x1000000 or horizontal
// enough, else 0; cached per stamp; comparisons 49-53 as SCCond_DirectionCase.
bool PSCCF_SupportSlopeDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_SupportSlopeTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 65: the flat downhill direction in the player's frame (26-29) or against
// the heading to the aim point (30-33).
bool PSCCF_MoveDirDownhill(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 48: the motion block's attach-height latch as it stood; afterwards it is
// set when the attach height error is within the object data's tolerance x
// 3.1605 or the attach countdown (the jump target's timer) has run out.
bool PSCCF_AttachHeightReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 49-51: the segment the player stands on along its support (the support
// position truncated; 0 without a player) against the operand: 49 equal, 50
// at least, 51 at most.
bool PSCCF_PlayerCounter(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StickDirToStickPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AimSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 98, 99: the edge rule's kind equals the operand (98 only while the rule is
// valid); 100, 101 its response in the player's situation (grapple attached,
// markup near, engaged) by the variant of property 159; 102, 103 the further
// responses, where away from markup 2 reads 0 and 9 reads 7. No rule reads 0.
bool PSCCF_EdgeRuleKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EdgeRuleResponse(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EdgeRuleResponseExtra(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// A markup timer runs while its item is enabled and less than 2 frames have
// passed since its stamp.
struct PlayerMarkupTimer;
bool PlayerSC_MarkupTimerActive(const PlayerMarkupTimer* timer);
// 40 of the sector test: the stick's own sector (its angle relative to the
// facing) tested with the fixed comparison 26-29 of the zone just found.
bool PSCCF_MoveDirByZone(Agent* agent, int32_t zoneCase);
// The stick's heading against the movement vector (61), against the first
// attach record's point (68); the stick or the facing against the segment of
// the item the player is attached to (69, 70, 77; 73 by sector, 74 left or
// right; 81 folded to the nearer end); the unbalanced sway (66); the
// direction to the attach point in the owner's frame (71).
bool PSCCF_MoveDirVsVector(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirUnbalanced(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirToAttachPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirAlongAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MarkupHeadingFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirAlongMarkupStick(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_FacingAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveDirSphericalToAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// `angle` minus the heading of the attach item's segment at the attach
// position, wrapped; the two ends of the segment count alike except for
// condition 70; then the sector test. Without an attach item the negate bit.
bool PSCCF_MarkupHeadingTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle);
// `yaw` against the segment of the player's current markup item (which 0) or
// of its attach target's item (which 1) at the player's position along it,
// folded to the segment's nearer end, then the sector test. Without the item
// the negate bit.
bool PSCCF_MoveDirAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float yaw,
                              int32_t which);
// The water-depth band of the player: 174 none, 175 wet, 176-179 at least
// band limit 1-4 of the object data. 242-244 equal / at most (none read as
// 181) / at least; 245-247 the same for a swimmer (out of the water is 174),
// where property 349 with operand 179 and the surface lock holds.
bool PSCCF_WaterDepth(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WaterDepthSwim(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The water the player is in at the owner (248-253; all false or 0 out of the
// water): 248 the current's direction along the owner's axes (181 none,
// 182/183 +-row 1, 184/185 +-row 0, 186/187 +-row 2, within 45 degrees);
// 249/250 its speed at most / at least the operand, 251-253 the wave height
// (at most, at most, at least), both quantised to 1/4096; 255 the swim byte;
// 259 property 358 as a status.
bool PSCCF_Water_CurrentDirection(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_CurrentSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_WaveHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_AgentFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusProperty358(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The item's condition id, sign-extended.
inline int32_t SCCondition_GetId(const SCCondition* item) { return static_cast<int32_t>(item->id); }
// The generic conditions of the default table (ends with its id-0 row).
const SCConditionRow* SC_GetGenericConditionTable();

// The button test on action index `action` of the player's action map.
bool PSCCF_Button(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t action);
// Property `id` read as a bool on both of the player's agents (this agent
// alone without a player); an agent without a value takes the other's, and
// with neither an id whose low byte is not 0 counts as true.
bool PlayerSC_BothAgentsPropertyTrue(Agent* agent, int32_t id);
