// The jump-target search: from a jump descriptor, the query and its landing
// candidates, the rules they must pass, the scoring of the survivors, the
// choice of the best and its commit to one of the player's jump-target
// records. A search that finds nothing while the player stands free sets up
// a free jump along the launch arc instead. Main thread only: the candidate
// and scored lists are scratch lists every search empties.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_choice.h"
#include "game/traversal/jump_rules.h"

struct MarkupAttachRecord;
struct Player;

// Descriptor flag: a search that finds no landing sets up a free jump even
// while the player is attached to markup.
inline constexpr uint32_t kJumpFreeWhenNothingFound = 0x100;
// A chosen landing of this status is not taken.
inline constexpr int32_t kJumpStatusRefused = 3;

// Scores the candidate into `work` and returns it: the landing yaw, the
// velocity at arrival against the landing place (rising when it points up)
// and the search's base arc moved to the candidate's attach point.
JumpScore* JUMP_ScoreCandidate(JumpScore& work, const JumpRuleContext& search, const JumpCandidate& candidate);
// The cost of a scored record, lower is better: the descriptor's weighted
// terms, or without them its time over the time scale (the descriptor's,
// else the time in the air) plus the angle between the player's facing and
// the horizontal way to the landing over pi; plus the landing's priority.
float JumpCandidate_Score(const JumpScore& record, const JumpRuleContext& search);
// Something in the world stands in the record's arc before it reaches the
// landing (the arc's sweep).
bool JUMP_IsBlocked(const JumpScore& record, const JumpRuleContext& search);
// How far the record's arc misses its landing at the record's time, over
// the length of the jump (0 for a jump of no length).
float JUMP_TrajectoryDeviation(const JumpScore& record);
// What landing on the record's item adds to the cost: the item's own
// priority, else the jumper's default.
float JUMP_LandingPriority(const JumpScore& record, const JumpRuleContext& search);
// One weighted term's measure (before its weight); unknown kinds give 0.
float JUMP_ScoreTerm(const JumpScoreTerm& term, const JumpScore& record, const JumpRuleContext& search,
                     float timeScale);
// The descriptor's final rule set on the chosen record (through the record
// the check reads): its target type filter and its rules, strictly. A
// failure refuses the record (kJumpStatusRefused); the tags it set are kept.
// True without a final set.
bool JUMP_CheckFinalRules(JumpScore& best, const JumpRuleContext& search);
// Commits the chosen record: the target item, its segment and position
// along it, the landing point at arrival, the landing facing, the item's
// normal, the launch, the arc and its time, the tags.
void JumpRecord_FillFromCandidate(MarkupAttachRecord& record, const JumpScore& best, const JumpRuleContext& search,
                                  const qel::Vector3& launch);

// Runs the search of descriptor `descriptorId` for `record` (the player's
// first or second jump-target record, whose descriptor id becomes
// `descriptorId`). True when a landing was committed or a free jump set up;
// false, the record as it was, without the descriptor or when nothing was
// found while attached.
bool JUMP_SearchTargets(Player* player, MarkupAttachRecord& record, int32_t descriptorId);

// The last search's contacts: 0 where the player was on markup, 1 where
// the record pointed.
struct JumpContact;
const JumpContact& JUMP_SearchContact(int32_t which);
// The last search's candidates (after the rules) and scored records.
const qel::DynArray<JumpCandidate>& JUMP_SearchCandidates();
const qel::DynArray<JumpScore>& JUMP_SearchScores();
