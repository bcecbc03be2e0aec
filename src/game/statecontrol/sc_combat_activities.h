// The upper body's gear states and the targeting rows both agents share:
// drawing, aiming, putting away and letting go of the gear in use through
// the inventory, the aim records, the aim speed and the upper-body layer
// fade, and the attack point the player's root aligns to.
#pragma once
#include <cstdint>

struct Agent;
struct Instance;
namespace qel {
struct ScratchPair;
}
class Player;
class PlayerTargeting;

// Targeting flags these states read and set.
inline constexpr int32_t kTargetingFlagItemDrawn = 4;
inline constexpr int32_t kTargetingFlagDrawSwapped = 5;
inline constexpr int32_t kTargetingFlagAimMode = 7;
inline constexpr int32_t kTargetingFlagAimSpeed = 8;
inline constexpr int32_t kTargetingFlagLockOn = 10;
inline constexpr int32_t kTargetingFlagNoTarget = 11;
inline constexpr int32_t kTargetingFlagMelee = 12;
inline constexpr int32_t kTargetingFlagAimPose = 14;
inline constexpr int32_t kTargetingFlagDead = 34;

// Messages the gear states send (the contract with the item and target
// scripts).
inline constexpr int32_t kMessageGearPutAway = 422;
inline constexpr int32_t kMessageAimRocket = 474;
inline constexpr int32_t kMessageAimNoTarget = 475;
inline constexpr int32_t kMessageGearActionEnded = 363;
inline constexpr int32_t kMessageTargetAcquired = 232;

// The object whose aiming the player is told about with message 474.
inline constexpr const char* kRocketLauncherObject = "test_rocket_launcher";
// The upper-body layer's fade time, in the processor's blend time units.
inline constexpr float kUpperLayerFadeTime = 0.25f;

// One aim record: the value starts at `initial` only the first time; the
// maximum always follows.
void AimRecord_Init(PlayerTargeting* targeting, int32_t record, float maximum, float initial);

// ---- Agent 1: the gear in the hands ----
void PSCAF_Combat_InitAim(Agent* agent);          // 192 after-enter
void PSCAF_Combat_DrawAim(Agent* agent);          // 193 after-enter
void PSCAF_Combat_Draw(Agent* agent);             // 194 after-enter
void PSCAF_Combat_PutAway(Agent* agent);          // 196 after-enter
void PSCAF_Combat_EndPutAway(Agent* agent);       // 196 exit
void PSCAF_A_Combat_Draw(Agent* agent);           // 197 after-enter
void PSCAF_Combat_DrawSecondary(Agent* agent);    // 198 after-enter
void PSCAF_Combat_SetAimSpeed(Agent* agent);      // 199 after-enter
void PSCAF_Combat_BeginAimPose(Agent* agent);     // 201 after-enter
void PSCAF_Combat_LowerLayer(Agent* agent);       // 202 after-enter
void PSCAF_Combat_RaiseLayer(Agent* agent);       // 202 exit
void PSCAF_Combat_EndGearAction(Agent* agent);    // 205 exit
// The gear script's callback at the end of a gear action: the combat event
// of the screen scripts, unless the game suppresses it.
void PSCAF_NotifyGearScript(Agent* agent);
// Agent 0's 141 (after-enter and exit) and agent 1's 206: without weapon
// data for the selected list's current item the weapon-choice byte is 255.
void PSCAF_A_Combat_CheckWeapon(Agent* agent);

// ---- Both agents ----
// The data of message 232 (the target is taken): a scratch-ring record of
// the player instance and `value` (the targeting's aim word), valid until
// the ring wraps.
qel::ScratchPair* PLAYER_MakeTargetMessage(Instance* player, uint32_t value);
void PSCAF_Target_Acquire(Agent* agent);          // 146 after-enter (agent 0 also shared)
void PSCAF_EquipSlot16(Agent* agent);             // 160 after-enter (agent 0 also shared)
void PSCAF_Combat_DeathRelease(Agent* agent);     // 225 after-enter

// ---- Agent 0: the attack point ----
void PSCAF_Target_PickAttackPoint(Agent* agent);  // 147 enter, enter-shared
void PSCAF_Target_BeginRootAlign(Agent* agent);   // 148 after-enter
void PSCAF_Target_RootAlign(Agent* agent);        // 148 per-frame
void PSCAF_Target_ReleaseLinked(Agent* agent);    // 152 exit
void PSCAF_Target_PickPointTarget(Agent* agent);  // 155 enter
void PSCAF_Target_ReleaseAttackLink(Agent* agent);  // 151 exit
// Keeps the root aligned to the attack target's aim point (157 per-frame),
// else to the linked object.
void PSCAF_Target_TrackLinked(Agent* agent);
// Aligns the root to a linked object: facing it, at its position (the
// player's own for one aimed along the stick).
void PSCAF_ReleaseLinkedAlign(Agent* agent, Instance* linked);
// Message 235 to every entry of the targeting's notify list (162 exit).
void PSCAF_Target_NotifyList(Agent* agent);
