// Before the player commits to a move onto markup, the clearance check looks
// for ground under the target, room above it and walls in the way, and
// leaves one code in the player (PSCCF_Markup_ClearanceResult reads it):
// 0 not evaluated, 1 clear at standing height (or no free space), 2 room to
// stand, 5 room to crouch, 6 and 7 nothing in the way of the side or facing
// rays, 8 and 11 the pole classes, 9 and 10 the validators, 12 no ground
// under the target. 3 and 4 are never written here.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_object_data.h"

class Agent;
struct Instance;
struct MarkupItem;

// Every ray of the check but the ground probe collides with these.
inline constexpr uint32_t kMarkupClearanceRayFlags = 2890215u;
inline constexpr uint32_t kMarkupClearanceGroundFlags = 0x443c11e3u;

// The player data the check measures with.
struct MarkupClearanceValues {
    float depth = 0.0f;         // behind the target
    float reach = 0.0f;         // in front of it, and the rays of move code 5
    float standHeight = 0.0f;
    float crouchHeight = 0.0f;
    float probeHeight = 0.0f;   // of the ray between depth and reach
    float ledgeHeight = 0.0f;   // above an item's top for the vertical ray
    float hangDepth = 0.0f;
};
MarkupClearanceValues MarkupClearance_GetValues(const Agent* agent);
// The player's free-space probe at `point` (its clearance tuning's length
// and start height) answers strictly inside (-below, above); true without
// that tuning.
bool Markup_FreeSpaceTest(Agent* agent, const qel::Vector3& point);

void MarkupClearance_Evaluate(Agent* agent, const MarkupItem* item, const qel::Vector3& target, float position);
void MarkupClearance_Height(Agent* agent, const MarkupItem* item, float position, bool pole);
// Ground under the target: a ray 3160.5 down from above the attach point.
// Ground found above the player's feet fails the fourth time running (result
// 12 then); the count is the player's own. True without an attached item.
bool MarkupClearance_GroundBelowTarget(Instance* instance);
// Rays by the move code: 1 the facing ray (7 when free), 3 and 4 the
// vertical and side rays (6), 5 the same with the reach (2); others nothing.
int32_t MarkupClearance_Rays(Agent* agent);
// Ground under every sample along `direction`: property 126 samples (5)
// property 95 apart (31.605), each a vertical ray of properties 184 (reach)
// and 185 (depth), both positive.
bool MarkupClearance_GroundSweep(Agent* agent, const qel::Vector3& direction);
bool MarkupClearance_GroundRay(Agent* agent, const qel::Vector3& direction, float offset);
// On a bit-30 item with the feet above the attach point less the hang depth
// (plus 15.8025).
bool MarkupClearance_AboveAttach(Agent* agent);

// The secondary hang test's ray collides with these.
inline constexpr uint32_t kMarkupSecondaryHangRayFlags = 0xA01A7u;

// What the markup validator judges a target by: the rule set of the agent's
// object data (null without one: the validator then accepts no item, the
// horizontal check goes on to the secondary hang test and the lookahead to
// the item's own kind). It accepts an item at a point when a landing
// candidate on the item at its nearest place to the point passes every rule
// (strict: the first failure ends it).
using MarkupValidatorData = JumpRuleSet;
const MarkupValidatorData* Markup_GetValidatorData(const Agent* agent);
bool Markup_Validate(const MarkupValidatorData* data, const MarkupItem* item, const qel::Vector3& point,
                     Agent* agent);
// A ray up the player's third axis through `point`, from the clearance
// tuning's hang-below distance under it to its hang-above distance over it,
// missing the player: true when it meets the world. False without the
// tuning, an item or an owner.
bool Markup_SecondaryHangTest(const MarkupItem* item, const qel::Vector3& point, Agent* agent);
// Runs after the climb probe was cut short and after a hang test held, to
// see whether the player may pull up over the ledge: the free space test
// (Markup_FreeSpaceTest) at the attach point, kept in the clearance block's
// `pullUpFree` (1 free, 0 not; untouched without a player).
void Markup_LedgePullUpCheck(Agent* agent);
// A horizontal target: 9 when the validator accepts it at the point, else 10
// when the secondary hang test does (true either way); false, the result
// unchanged, when neither does.
bool MarkupClearance_Horizontal(const MarkupValidatorData* validator, const MarkupItem* item,
                                const qel::Vector3& point, Agent* agent);

// Activities 45 (the jump target) and 44 (the attached item): set-up and
// per-frame.
void PSCAF_A_Markup_Clearance(Agent* agent);
void PSCAF_P_Markup_Clearance(Agent* agent);
void PSCAF_A_Markup_ClearanceAttached(Agent* agent);
void PSCAF_P_Markup_ClearanceAttached(Agent* agent);
