// The rule sets of a jump: the reference points a rule compares, the test of
// one rule against a landing candidate, and the check of a whole set, which
// tags the candidate when it passes.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/traversal/jump_candidates.h"
#include "game/player/player_object_data.h"

struct Instance;
struct Player;
struct JumpQuery;
struct JumpLandingRule;

// What the rules of one search read besides the candidate.
struct JumpRuleContext {
    Player* player = nullptr;
    Instance* instance = nullptr;
    const JumpQuery* query = nullptr;
    JumpArc baseArc;
    // The landing rules the candidates are classified by; without them
    // those of the candidate item's markup tuning while it enables them.
    const JumpLandingRule* landingRules = nullptr;
    int32_t landingRuleCount = 0;
    // Where the destination pre-filter collects the candidates it keeps.
    qel::DynArray<JumpCandidate>* extraCandidates = nullptr;
};

// The status of a landing: 0 unless the jump classifies its landings (its
// descriptor's kJumpClassifyLandings) and there are landing rules. With a
// rule of test type 1 or 2, a ray ahead of the landing from above the rules'
// band to below it measures the ground's drop below the point first (stored
// in the candidate; water is measured at its surface).
int32_t JUMP_ClassifyLanding(const JumpRuleContext& search, JumpCandidate& candidate);
// The rules a landing on `item` is classified by: the search's own when it
// holds some, else those of the item's markup tuning when its enable byte
// is set; none (null, 0) otherwise.
void JUMP_LandingRulesOf(const JumpRuleContext& search, const MarkupItem* item, const JumpLandingRule*& rules,
                         int32_t& count);

// A reference point of the candidate by kind; kinds this engine does not
// give (and any unknown kind) are the instance's position.
qel::Vector3& JUMP_GetReferencePoint(qel::Vector3& out, int32_t kind, const JumpCandidate& candidate,
                                     const JumpRuleContext& context, const qel::Vector3& given);

// Whether the way into a candidate's item is open for a jump of test
// direction B (A when B has no horizontal part; none passes), by the kind
// bits of the item's flags: the open kinds pass, a box or a wall-facing item
// by the angle against its segment-0 normal, a one-sided edge from its
// segment's side; items of the other kinds only when of markup type 24.
// An item whose kind asks for the wall probe (0x8000000) is closed by a
// wall found beside it that the jump meets rather than runs along. A ledge
// (0x40000000) is open when it is a step up whose corner lets the player by,
// else only to a jump that meets it nearly square.
bool JumpPath_IsFree(const Instance* instance, const JumpCandidate& candidate, const qel::Vector3& a,
                     const qel::Vector3& b, const qel::Vector3& segStart, const qel::Vector3& segEnd,
                     const qel::Vector3& point);
// The point lies no higher above the instance than the state's step
// allowance (float property 117 of either agent, 0 without one) plus the
// object data's step height.
bool JumpPath_StepAllowed(const Instance* instance, const qel::Vector3& point);
// JumpPath_IsFree both ways round between the launch's horizontal direction
// and the way to the landing, on the candidate's segment carried by the
// item's motion until the candidate's time.
bool JumpPath_BothWaysFree(const JumpCandidate& candidate, const JumpRuleContext& context);

// The highest rule type there is; types past it fail.
inline constexpr int32_t kJumpRuleTypeLast = 41;
// One rule: an inactive rule passes, an unknown type fails, the negate flag
// turns the result over, and a pass sets the rule's tags on the candidate.
bool JumpRule_Test(const JumpRule& rule, JumpCandidate& candidate, const JumpRuleContext& context,
                   const qel::Vector3& point);
// The set passes when it is active, holds rules and each passes. Strict
// stops at the first failure; otherwise every rule runs (and tags). A pass
// sets the set's tags.
bool JumpRuleSet_Check(const JumpRuleSet* set, JumpCandidate& candidate, const JumpRuleContext& context, bool strict);
// Bit n of a candidate's tags (n taken modulo 16).
void JUMP_SetTagBits(JumpCandidate& candidate, const uint32_t* bits, uint32_t count);

// The point of the quad (origin + s edgeU + t edgeW, s and t in [0, 1])
// nearest `point` along its two edges.
qel::Vector3 JUMP_NearestQuadPoint(const JumpQuadFrame& quad, const qel::Vector3& point);
// The corner rules (29 any corner, 30 inner, 31 outer) on markup of type 1:
// the candidate lies at a bend of the item (the inner vertex nearest its
// place along it), no further from the vertex than the tuning's inner bend
// reach for a bend toward the item's facing side, or its outer bend reach
// for one away from it. False for other types, items of fewer than two
// segments, straight vertices and other rule types.
bool JumpRule_CornerTest(const Instance* instance, int32_t type, const JumpCandidate& candidate,
                         const JumpRuleContext& context);
