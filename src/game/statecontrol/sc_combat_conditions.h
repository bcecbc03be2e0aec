// The player's conditions on targets, melee, weapons, ammunition, carried
// and held objects and the upper body, with the status tests their status
// conditions hand to SCCondTest_DeferStatusCheck. Every condition has the
// condition signature; every status test reads the owner's Player and
// answers false when a record it needs (player, targeting, inventory,
// weapon, target) is missing.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class Player;
struct ConditionScratch;
struct Instance;
struct SCCondition;
struct ItemUseData;

// ---- Measurements the conditions share ----
// The current target (kind 5) when it is usable (not flagged 0x80000), else
// null.
Instance* PlayerSC_CurrentTarget(Agent* agent);
// The normalised direction from the owner to the current target; false
// (out untouched) without a target or when it stands on the owner.
bool PlayerSC_TargetBearing(Agent* agent, qel::Vector3& out);
// The bearing when there is a target (true), else the third row of the
// player camera's transform (false).
bool PlayerSC_TargetOrCameraDirection(Agent* agent, qel::Vector3& out);
// The aim point lies in the front (or back) cone of the owner: x = the
// direction to it along the owner's first axis, c = |cos(cone angle + 90)|;
// false within |x| <= c.
bool PlayerSC_AimPointCone(Agent* agent, bool front);
// Targeting flag 23, or a current weapon whose family delay has not run out.
bool PlayerSC_CurrentItemBusy(Agent* agent);
// The grip direction (1-8, 0 none) of a local direction, by the object data's
// grip angle (degrees), testing the axes in the order 1, 7, 3, 8, 2, 6, 4, 5.
int32_t PlayerSC_GripDirection(const qel::Vector3& local, float gripAngleDegrees);
// The pair code of two grip directions (0 for a pair without one).
int32_t PlayerSC_GripPairCode(int32_t a, int32_t b);
// The side code of the current target: 208 to one side of the melee cone,
// 209 the other, 207 within it; -1 without a target.
int32_t PlayerSC_MeleeTargetSide(Agent* agent);
// The player's weapon record (the current weapon's use data) and that of
// the in-use list's current item; null without one.
ItemUseData* PlayerSC_WeaponRecord(const Player* player);
ItemUseData* PlayerSC_InUseWeaponRecord(const Player* player);

// ---- Status tests (agent, item) -> bool ----
bool PlayerSC_BothPropertyById(Agent* agent, const SCCondition* item);
bool PlayerSC_Property260or261(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest264(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest269(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest272(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest276(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest285(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest287(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest288(Agent* agent, const SCCondition* item);
bool PlayerSC_StatusTest336(Agent* agent, const SCCondition* item);
bool PlayerSC_AimPointFront(Agent* agent, const SCCondition* item);
bool PlayerSC_AimPointBehind(Agent* agent, const SCCondition* item);
bool PlayerSC_CurrentItemBusyTest(Agent* agent, const SCCondition* item);
bool PlayerSC_Property280(Agent* agent, const SCCondition* item);
bool PlayerSC_WeaponCounterFull(Agent* agent, const SCCondition* item);
bool PlayerSC_TargetingFlag10(Agent* agent, const SCCondition* item);
// Property 267 of agent 1 (true when agent 1 has no value).
bool PlayerSC_Property267Agent1(Agent* agent, const SCCondition* item);
bool PlayerSC_TargetingFlag29(Agent* agent, const SCCondition* item);
bool PlayerSC_HasOverrideTarget(Agent* agent, const SCCondition* item);
bool PlayerSC_Property292(Agent* agent, const SCCondition* item);
bool PlayerSC_HasHeldInstance(Agent* agent, const SCCondition* item);
bool PlayerSC_Property327(Agent* agent, const SCCondition* item);
bool PlayerSC_BothProperty243(Agent* agent, const SCCondition* item);
bool PlayerSC_EngagedTargetLive(Agent* agent, const SCCondition* item);
bool PlayerSC_HasCurrentTarget(Agent* agent, const SCCondition* item);
// 274: the targeting's item range test; 333: the targeting's eighth word
// (frameWords[7]) is non-zero.
bool PlayerSC_TargetingTest274(Agent* agent, const SCCondition* item);
bool PlayerSC_TargetingWord8(Agent* agent, const SCCondition* item);

// ---- Conditions ----
// 260 of agent 1: agent 0's condition 260 run on the link parent.
bool PSCCF_LinkedCondition260(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The status conditions over the tests above, one per id.
bool PSCCF_StatusBothPropertyById(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusProperty260or261(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status264(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status269(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Property267Agent1(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingFlag400(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status272(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AimPointInFront(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status276(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CurrentItemBusy(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusAimPointBehind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusProperty280(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status285(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status287(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status288(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingTest296(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusWeaponCounterFull(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingTest298(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Property292(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HasHeldInstance(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Property327(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_BothProperty243(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EngagedTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HasCurrentTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Status336(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingTest274(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingWord8(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 265: the grip pair code, cached per stamp: 214 code 0, 215-223 codes 1-9,
// 224 code 11, 225 code 12, 226 code 10; others false; then the negate bit.
bool PSCCF_GripPair(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The bearing's angle to the current target (degrees, cached per stamp;
// made absolute when asked) against the operand in `mode`; false without a
// target.
bool PlayerSC_TargetBearingTest(ConditionScratch* scratch, Agent* agent, const SCCondition* item, int32_t mode,
                                bool absolute);
// 280-283: the bearing's angle (degrees; signed for 280, 281) in mode 2, 1,
// 1, 2.
bool PSCCF_TargetBearing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 284: the target within property 179's height and 178's reach.
bool PSCCF_TargetInReach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 286: the target (or camera) direction points behind the aim forward.
bool PSCCF_BehindAim(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 338: the melee side code against cases 207-209.
bool PSCCF_CheckMeleeTargetDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// ---- Weapons, ammunition, items and the upper body ----
// 289: the agent's processor's animation time is at least the operand x 100.
bool PSCCF_AnimTimeReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 290-295: the weapon record's counter (290-292) or its percentage of the
// capacity (293-295), equal / at least / at most; literal operands only. A
// capacity of 0 gives no percentage: false.
bool PSCCF_WeaponCounter(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 299-304: the in-use item's loaded count, or its percentage of the clip.
bool PSCCF_Ammo(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 315: the use cooldown (3500 gameplay ticks from PSCAF_A_Use_StartCooldown)
// has run out: case 1 that, 0 not that, others false; then the negate bit.
bool PSCCF_UseCooldownElapsed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// Sets the use deadline to the gameplay tick plus 3500.
void PlayerSC_StartUseCooldown();
extern uint32_t g_playerUseDeadline;
// 319, 320: the carried body has settled and lifts clear / moves faster than
// 1.0 at the hold point; false on a player driven from the other machine.
// The lift's measure: no carried body is true; a body moving past the
// first three carry limits is false; else its height off the owner, less
// its first geometry's radius, beyond the fourth limit.
bool PlayerSC_CarriedBodyLifted(Agent* agent);
bool PSCCF_CarriedBodyLifted(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CarriedBodyMoving(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 312: the engaged point stands above the owner's head (553.0875).
bool PSCCF_EngagedAboveHead(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 311: the item of the engagement is the player's: nothing engaged is not
// owned; no item, the held instance, an item of the same object in the list
// without records or the current item of any list is (case 0 inverts).
bool PlayerSC_EngagedItemOwned(const Player* player);
bool PSCCF_EngagedItemOwned(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 314: with something engaged, the engagement record lets the player
// engage from its facing (attached, or facing the record's orientation
// within its angle limit); case 0 inverts. Nothing engaged: false.
bool PlayerSC_EngagedAngleOk(const Player* player);
bool PSCCF_EngagedAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 330 (held) and 331 (engaged): the instance's id list (query 50; the
// second list while the player's flags 0x70 are set) holds the operand;
// then the negate bit. No instance: false.
bool PlayerSC_InstanceListsId(Agent* agent, const SCCondition* item, Instance* instance);
bool PSCCF_HeldInstanceAccepts(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_EngagedInstanceAccepts(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 328: the held instance answers query 176 (cases 0, 1).
bool PSCCF_HeldInstanceQuery176(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 344: the current entry of list n (the operand) holds a live weapon, or an
// item that answers query 314.
bool PSCCF_InventorySlotReady(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 353: the aim-stick length x 100 is at least the operand.
bool PSCCF_AimSpeedPercent(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// Acting conditions, always true: 355 resets the upper-body processor (rate
// and weight 1, not mirrored, the default upper-body animation, combat mode
// 28); 358 asks the inventory for item 57.
bool PSCCF_ResetUpperBody(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_SelectItem57(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 308: bit 0x10 of the player's state-flag word, cached per stamp; the
// comparison and the negate bit are not read.
bool PSCCF_PlayerWordBit4(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The squared distance from the player to `point` (horizontal only unless
// the player's flags 0x30 are set) is below x squared; false without one.
bool PlayerSC_WithinRadius(const Player* player, const qel::Vector3& point, float x);
// 313: something is engaged and its record is ready, or the player stands
// within the engaged object's interaction radius of the engagement point;
// case 0 inverts; then the negate bit.
bool PlayerSC_EngagementReady(const Player* player);
bool PSCCF_EngagementReady(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 322, 323: the held instance's object data has its flag byte set (case 1
// that, 0 not that, others false); then the negate bit.
bool PSCCF_HeldInstanceFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 306 of agent 1: the upper body's reload of the current weapon
// (Player::DoWeaponReload); acts, always true.
bool PSCCF_WeaponReload(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

