// The player's markup conditions (ids 150-199): whether a transition toward
// hanging, shimmying, balancing, climbing or jumping between markup may be
// taken, from the attached item, the jump targets, what the lookahead and the
// clearance left, and the markup's own flags and kinds. Each returns a bool
// through the condition protocol of state_control.h. Main thread only.
#pragma once
#include <cstdint>

#include "game/player/state_control.h"

struct MarkupItem;

// The comparison as a test code (193, which no test handles, for an item
// whose operand names a tuning value) and the negate bit.
inline int32_t CondItem_GetTest(const SCCondition* item) { return SCCond_GetComparison(item); }
inline bool CondItem_IsNegated(const SCCondition* item) { return SCCond_IsNegated(item); }

// The flags and kind tests of one item (flags 0 for a missing or disabled
// item); the negate bit applies. Test 99 is the reach test below.
bool SCCondTest_MarkupType(Agent* agent, ConditionScratch* scratch, const SCCondition* item, uint32_t flags,
                           const MarkupItem* markup, float position);
// The same with the item's flags kept per evaluation stamp.
bool SCCondTest_MarkupTypeCached(Agent* agent, ConditionScratch* scratch, const SCCondition* item,
                                 const MarkupItem* markup, float position);
// Jump descriptor 27's probe: its launch into the first jump-target
// record's launch vector, then its search on that record; the record's
// result word when the search committed a target with an item, else 0 (and
// 0 without the descriptor).
int32_t MarkupJumpProbe27(Player* player);
// The animation graph's check `check` for the player on its attached item:
// false without an item, off a whole-number position (within 0.05) or
// without a graph; else whether the instance's root state graph would take
// the check from where it stands (AnimGraph_Check).
bool Anim_GraphCheck(const Player* player, int32_t check);

bool PSCCF_Leader(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_PropertyBool222(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MarkupType_JumpTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MarkupType_Attached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MarkupType_JumpTarget2(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 157 the attached item, 158 the jump target's: 147 has an owner, 148 the
// modifier is 0, 149 it changed, 151 enabled, 152 not enabled.
bool PSCCF_Markup_Modifier(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 159: the slope class of the attached segment (101 flat, 102 up to 30
// degrees, 103 to 60, 104 below 90, 105 vertical); 170-172: the segment's
// angle to the ground plane in degrees, equal / at least / at most.
bool PSCCF_MarkupAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 160 the lookahead's result bits (agent 1: its link parent's).
bool PSCCF_Markup_LookaheadResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_LookaheadResult_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 161 and 164: the lookahead distance and the second one, at least the
// operand, on an attached item of bits 16, 25 or 27.
bool PSCCF_Markup_LookaheadDistance(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_LookaheadSideDistance(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_LookaheadDistance_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_LookaheadSideDistance_Linked(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 162 / 163: the bend angle at least / at most, while it is valid.
bool PSCCF_Markup_ApproachAngleAtLeast(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_ApproachAngleAtMost(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_ClearanceResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 167-169: the facing against the way from the attach point to the
// instance's second matrix.
bool PSCCF_Markup_FacingAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 173-175: the tip of a moving item's z axis, degrees.
bool PSCCF_Markup_TipAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 176-178: the slope of the last contact, degrees.
bool PSCCF_ContactSlopeAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 180: the carry of a moving item against the facing (26-29) or the way to
// the aim point (30-33), through the sector test.
bool PSCCF_Markup_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_JumpTarget2InReach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 189: the graph's check 30 on the attached item (Anim_GraphCheck, once a
// pass).
bool PSCCF_Markup_AnimCheck30(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_JumpTargetSameAsAttached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_LadderCurrentRung(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_SegmentLengthLessThan(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 190 / 191: a tag bit of the first / second jump target.
bool PSCCF_JumpTargetBit(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The held object (the player's answer to query 382): its state word (the
// second word of the record its family data points to) in 1..7 (192) or 5
// (195), an instance it answers for query 389 (193), bit 1 of the first word
// of its query-383 record (194). Test 0 inverts, 1 keeps, others are false.
bool PSCCF_HeldObject_StateActive(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HeldObject_HasLinkedInstance(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HeldObject_Flag2(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HeldObject_StateIs5(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 155: the attach probe of jump descriptor 27 left a positive result (case 1)
// or none (case 0), cached per stamp; 181: the jump target's attach timer is
// within the limit (the jump descriptor's attach time limit when positive,
// else half a frame), case 1 true, 0 false; other cases of both answer the
// negate bit. 187: the support position lies on a segment end (within
// 0.0001); 188: the support carries bit 31 (switched off); 256: the
// depth blend processor 0 holds is below the object data's swim depth
// limit. 187, 188 and 256 are cached per stamp.
bool PSCCF_Markup_AttachResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_AttachTimeReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_AtSegmentEnd(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_PlayerTest31(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Water_DepthBelowLimit(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
