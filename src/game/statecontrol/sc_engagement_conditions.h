// The engagement, push-pull and held-object conditions of the body agent
// (both agents for 324, 326-329). Every function has the condition
// signature; PlayerSC_PushPull::MustDetach (317) lives with the push-pull
// activities.
#pragma once
#include <cstdint>

class Agent;
struct Instance;
struct ConditionScratch;
struct SCCondition;

// 317's measured value: the contact is slow, the joint holds and the object
// has tilted past the side, back or forward limit.
bool PushPull_MustDetachValue(Agent* agent);
// 318: the grip's contact point moves faster than 1.0 across the ground
// (cases 0, 1); false on the partner's replica.
bool PSCCF_PushPull_ContactMoving(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 316: the engaged object's family (6, 50, 79 as 1-3, else 0), cases 196-199.
int32_t PSCCF_EngagedFamilyClass(Agent* agent);
bool PSCCF_EngagedFamily(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 310: the operand against the engagement's kind (0 with nothing engaged or
// an object another player holds).
bool PSCCF_EngagementKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 327: the held object answers query 175 (cases 0, 1).
bool PSCCF_HeldObjectQuery175(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 324 and 329: status tests of property 326 / 329 of either agent.
bool PlayerSC_Property326(Agent* agent, const SCCondition* item);
bool PlayerSC_Property329(Agent* agent, const SCCondition* item);
bool PSCCF_StatusProperty326(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusProperty329(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// Acting conditions, always true: 354 posts message 343 to the held object,
// 357 message 412 to the first instance of gear slot 12.
bool PSCCF_PostHeldObject343(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_PostGear12Message(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 309: bit 0x8 of the player's action flag word (cached; no operand, no
// negate bit).
bool PSCCF_ActionFlag8(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 307 (agent 1): the agent's entered byte, which the reload animation event
// sets and every state change clears: case 0 clear, 1 and 3 set, 2 never.
bool SCCondFunction_ReloadDone(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// ---- The combat agent's targeting conditions ----
// A target the conditions may use: it exists and lacks instance flag
// 0x80000.
bool PSCCF_TargetUsable(const Instance* target);
// The targeting's current target of kind `kind` (0 attack, 5 melee, 6 and 7
// further kinds; the forced, direct or locked target before the kind's
// pick), null without a targeting record or target.
Instance* PSCCF_TargetOfKind(Agent* agent, int32_t kind);
// 339 (both agents): the melee target's height band against the owner
// (cases 210-213 for the bands below +788, +792, +796 and above). Without a
// usable melee target it is false whatever the case or negate bit.
int32_t PSCCF_MeleeTargetHeightBand(Agent* agent);
bool PSCCF_CheckMeleeTargetHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 306: asks once for the lock-on (message 477, the second flag word's 0x20
// bit) and forces the aim point's update; always true.
bool PSCCF_RequestLockOn(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 356: the second flag word's bit 0x10000000, the game-wide request flag and
// the aim start; always true.
bool PSCCF_SetTargetingFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// Set by 356 for the targeting code's next update.
extern uint8_t g_playerTargetingRequested;
// The status predicates of 337 and 340-343 and their status conditions:
// 337 in a combat move is the engaged target carrying attachment 79, else
// the kind-6 target carrying it with list 6 choosing it; 341 is targeting
// flag 10 with a usable melee target that answers query 355 (asked with the
// agent) and list 5 choosing it; 343 is the held target, usable, chosen by
// list 6.
bool PlayerSC_EngagedTargetMarked(Agent* agent, const SCCondition* item);
bool PSCCF_PickedTargetIsTarget7(Agent* agent, const SCCondition* item);
bool PlayerSC_EngagedMeleeTarget(Agent* agent, const SCCondition* item);
bool PSCCF_HasAttackTarget(Agent* agent, const SCCondition* item);
bool PlayerSC_EngagementSlot6Held(Agent* agent, const SCCondition* item);
bool PSCCF_StatusTarget6Attachment(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusPickedTarget7(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusMeleeTargetPickable(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusAttackTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusHeldTargetPick6(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 326 (both agents): the held object is attached for the ball roll: it
// exists, property 328 of either agent is on and the object carries
// attachment 5 (cases 0, 1).
bool PlayerSC_Property328(Agent* agent, const SCCondition* item);
bool PSCCF_BallRoll_Attached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The engagement rows name the same predicates otherwise.
inline bool PlayerPropertyBool326(Agent* agent, const SCCondition* item) { return PlayerSC_Property326(agent, item); }
inline bool PlayerPropertyBool328(Agent* agent, const SCCondition* item) { return PlayerSC_Property328(agent, item); }
inline bool PlayerPropertyBool329(Agent* agent, const SCCondition* item) { return PlayerSC_Property329(agent, item); }
inline bool Target6HasAttachment79(Agent* agent, const SCCondition* item) { return PlayerSC_EngagedTargetMarked(agent, item); }
inline bool MeleeTargetPickable(Agent* agent, const SCCondition* item) { return PlayerSC_EngagedMeleeTarget(agent, item); }
inline bool HeldTargetIsPick6(Agent* agent, const SCCondition* item) { return PlayerSC_EngagementSlot6Held(agent, item); }

