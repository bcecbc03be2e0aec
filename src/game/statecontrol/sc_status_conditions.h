// The player's conditions on its physical situation and status (ground,
// air, walls, ceiling, death, gear, targeting and camera), the animation
// conditions every agent answers, and the conditions on the vehicle the
// player rides, with the status tests their wrappers hand to
// SCCondTest_DeferStatusCheck. Records a condition needs but the player does
// not have (targeting, inventory, vehicle, camera) make it answer false
// without touching its scratch.
#pragma once
#include <cstdint>

class Agent;
class Inventory;
class Player;
struct ConditionScratch;
struct Instance;
struct SCCondition;

// ---- The answer kinds the conditions share ----
// Comparison 0 the negation of `value`, 1 the value; others log `message`
// (a format of the comparison alone, or of `id` then the comparison when
// `id` is not negative) and give false. Then the negate bit.
bool SCCond_YesNoCase(const SCCondition* item, bool value, const char* message, int32_t id = -1);
// The status codes 0-3 on a two-bit history (bit 0 now, bit 1 before), the
// same logging, then the negate bit.
bool SCCond_StatusCase(const SCCondition* item, int32_t bits, const char* message, int32_t id = -1);
// A status whose history lives in the scratch and that reports no edge on
// the first evaluation after another agent used the scratch (previous is
// taken equal to now).
bool SCCond_EdgeStatus(Agent* agent, ConditionScratch* scratch, const SCCondition* item, bool (*measure)(Agent*),
                       const char* message, int32_t id = -1);
// `f` truncated to an integer, held at the ends of the integer range; a
// value that is not a number reads 0.
int32_t SCCond_SaturatedInt(float f);

// ---- The animation conditions of the default table ----
// 36-41: blend parameter 0 (36-38) or 1 (39-41) of the agent's processor;
// 42-47: its animation time and duration; 57, 82: the owner's speed through
// the speed-zone test.
bool SCCondFunction_BlendParameter(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_AnimationTime(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool SCCondFunction_SpeedZone(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// ---- Ground, air, walls and status ----
bool PSCCF_IsFalling(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_LowCeiling(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_InCombatMove(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_UsingGear(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_OnSlopeSlide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CheckProxySupport(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MotionFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_OnGround(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_RequestTimeElapsed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WallJumpAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_JustLanded(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_ArcHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_IsWallSlide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_OnStairs(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Dead(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_IsFallingMotion(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WallJumpAnticipate(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_TargetingFlag800(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CountdownA(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CountdownB(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MotionEventLatch(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Property357(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CameraAngleMin(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CameraAngleMax(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MotionTimerReached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_ScriptContextualAnimAllowed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MotionCountBelowLimit(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AimOpposed(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CameraToAimAngle(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_SupportTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_HasTargets(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_FourTargets(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_PlayerFlagByte(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WeaponSwitchPending(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_CountdownCZero(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// The status tests the status conditions run (agent, item) -> bool.
bool PlayerSC_Property342(Agent* agent, const SCCondition* item);
bool PlayerSC_LedgeTestFound(Agent* agent, const SCCondition* item);
bool PlayerSC_RecordFlag(Agent* agent, const SCCondition* item);
bool PlayerSC_TargetingTest(Agent* agent, const SCCondition* item);
bool PlayerSC_InUseList7or12(Agent* agent, const SCCondition* item);
bool PlayerSC_CountdownDZero(Agent* agent, const SCCondition* item);
// Property 358 of the agent read as a bool (false without value).
bool PlayerSC_Property358(Agent* agent, const SCCondition* item);
// The inventory's requested slot differs from its active one, or the active
// slot holds another item in the hand than the one the slot names.
bool PlayerSC_InventorySelectionChanging(const Inventory* inventory);

// The probes these conditions share. The ledge test is markup_attach_helpers.h's
// (0 none, 1 blocked, 2 ledge found); the wall-jump anticipation is
// WallJumpAnticipate and the support probe WaterSurfaceProbe
// (sc_condition_services.h). The landing test is the forward ledge probe, its
// points kept in the agent's landing record.
int32_t PlayerSC_LedgeTest(const Player* player);
bool PSCCF_WallJumpAttachTest(const Player* player);
bool PSCCF_WallJumpAnticipateTest(const Player* player);
bool PSCCF_JustLandedTest(const Player* player, Agent* agent);
bool PSCCF_SupportProbe(Agent* agent);

// ---- Player state, partners and gear ----
bool PSCCF_OtherPlayersReady(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AgentFlagA(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_AgentFlagB(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_IsInCheatMode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_VelocityDownward(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_ConsumeTrigger(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveInputPresent(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Standing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_ShouldDie(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_PartnerReviveCode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 260 (the body agent): the status with history of property 236 of the
// agent (property 0 for an item of another id); the upper agent runs it on
// its link parent.
bool PSCCF_GameplayBool(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The same condition under the name the upper agent's rows call it by.
inline bool PSCCF_Property236Status(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_GameplayBool(agent, scratch, item);
}
// The status conditions over PlayerSC_Property342 (134), the ledge test
// finding its way blocked (138, the wall-jump contact), the movement
// controller's busy byte (139), targeting flag 22 (141) and 32 (148), the
// in-use list (346), countdown D (348), the aim distances (349) and the
// engaged object (350).
bool PSCCF_StatusProperty342(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_WallJumpCollide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_MoveControllerBusy(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusTargetingFlag22(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusTargetingFlag32(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusInUseList7or12(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusCountdownD(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusAimTargetCloser(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_StatusEngagedObject(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The aim distance (instance query 87: a pointer to the float, 0 for none)
// of the weapon in hand is below that of the instance the player aims at,
// while gear slot 0-17 is active; false when either gives none.
inline constexpr int32_t kQueryAimDistance = 87;
bool PSCCF_AimTargetCloser(Agent* agent, const SCCondition* item);
// With a gear slot active: the engagement test (mode 0) on the gear's
// instance and the instance the player's engagement has chosen.
bool PSCCF_EngagedObjectTest(Agent* agent, const SCCondition* item);
// The engagement test of a gear instance and a chosen instance. Mode 0: the
// chosen instance is engageable (it answers its engagement properties,
// instance query 85) and is not the gear itself. Other modes, or either
// instance missing: false.
bool PlayerSC_EngagementTest(Instance* gear, Instance* chosen, int32_t mode);

// ---- The vehicle the player rides ----
// What the rider's conditions read of a vehicle: its object data's kind word
// (1: the kind whose state these tests read), its state code, flag word, two
// mode words, the four floats A-D, its ground and measured speed, the speed
// limit of its tuning (float 320 of the vehicle tuning record), the ready
// flag of its object data, and the vehicle code's four dismount-clearance
// bytes.
struct PlayerVehicleView {
    int32_t kind = 0;
    int32_t state = 0;
    uint32_t flags = 0;
    int32_t mode = 0;
    int32_t mode2 = 0;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    float groundSpeed = 0.0f;
    float measuredSpeed = 0.0f;
    float speedLimit = 0.0f;
    bool readyFlag = false;
    uint8_t dismountClearance[4] = {};
    // What the rider's blend step reads: the impact (pending with flag 0x8)
    // with its strength, angle (radians), range and the object's minimum;
    // the drive and its maximum; the speed value and its range; the body's
    // vertical speed; the z of the vehicle's side axis; whether a mounted
    // weapon is fitted.
    float impactStrength = 0.0f, impactAngle = 0.0f, impactRange = 0.0f, impactMinimum = 0.0f;
    float drive = 0.0f, driveMax = 0.0f;
    float speedValue = 0.0f, range = 0.0f;
    float verticalVelocity = 0.0f;
    float axisXZ = 0.0f;
    bool mountedWeapon = false;
};
// The vehicle family fills the view of one of its instances; false when the
// instance is not a vehicle it knows. Null: no vehicle can be read.
using PlayerVehicleReader = bool (*)(const Instance* vehicle, PlayerVehicleView* out);
void PLAYER_SetVehicleReader(PlayerVehicleReader reader);
// The view of any vehicle the reader knows; false without a reader or when
// it does not know the instance.
bool PLAYER_ReadVehicle(const Instance* vehicle, PlayerVehicleView* out);
// The view of the vehicle the player rides when it is of kind 1; false on
// foot, for another kind, or when it cannot be read.
bool PLAYER_ReadRiddenVehicle(const Player* player, PlayerVehicleView* out);

bool PSCCF_Vehicle_Never(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Ratio(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_State(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Mode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Moving(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_StuntActive(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Flag20(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_ValueA(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_IdlePose(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Reversing(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_ValueD(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_Boosting(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Vehicle_DismountClearance(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The vehicle tests (a kind-1 vehicle required, else false).
// Float A of the ridden vehicle's record; 0 without a kind-1 vehicle.
float PlayerSC_VehicleValueA(const Player* player);
bool PlayerSC_VehicleValueCInRange(const Player* player);
bool PlayerSC_VehicleFlag26(const Player* player);
bool PlayerSC_VehicleMode2Is(const Player* player, int32_t value);
bool PlayerSC_VehicleFlag22(const Player* player);
bool PlayerSC_VehicleStateIs10(const Player* player);
bool PlayerSC_VehicleStateIs11(const Player* player);
// With the vehicle's ready flag: targeting flag 9 answers true, flag 10
// false; then the player's second processor must have a current track and
// its instance must pass ObjectData_TestFlagBit0, and the vehicle must be in
// state 3.
bool PlayerSC_VehicleReadyState3(const Player* player);
