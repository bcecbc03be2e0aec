// The combat and targeting states of both agents: the aim values, the
// finishing grab, paired move and held target, facing the locked target,
// the melee approach with its stand-off alignment, the target bit, the
// random events to the targeting's linked objects, the state effect, firing,
// the aim spread and the upper body's look, and the routines below them.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

class Agent;
struct Instance;
class Player;
struct ItemUseData;
struct SCProperty;

// Properties these states read.
inline constexpr int32_t kPropertyAimValueType = 265;
inline constexpr int32_t kPropertyApproachFrameCount = 66;
inline constexpr int32_t kPropertyNoApproachAlign = 68;
inline constexpr int32_t kPropertyApproachFramesAlt = 69;
inline constexpr int32_t kPropertyPickList = 281;
inline constexpr int32_t kPropertyPairedMove = 288;
inline constexpr int32_t kPropertyReplayAnim = 335;
inline constexpr int32_t kPropertySpread = 338;
inline constexpr int32_t kPropertyLookAtTarget = 343;

// Messages (the contract with the item and target scripts).
inline constexpr int32_t kMessageWeaponFired = 377;
inline constexpr int32_t kMessageFireEnded = 345;

// The targeting flag the state of activity 159 holds while it runs.
inline constexpr int32_t kTargetingFlagStateTarget = 33;
// The family whose members are never approached.
inline constexpr uint16_t kNoApproachFamily = 79;
// The state effect is born this far above the player's position.
inline constexpr float kStateEffectHeight = 250.0f;
// The property type whose value 8 reads the animation's frame count.
inline constexpr int16_t kPropertyTypeAnimTime = 36;
inline constexpr uint32_t kAnimTimeComparison = 8;
// Targets higher than this above the player (from the horizontal) are not
// turned toward: cos 10 degrees.
inline constexpr float kFaceTargetMaxElevation = 0.17453292f;

// Where the player's root goes and how it is turned for an approach.
struct PlayerApproachAlign {
    qel::Quat rotation;
    qel::Vector3 position;
};

// The alignment facing `target` (null: the free aim's facing) from the
// player's position.
PlayerApproachAlign PLAYER_ComputeApproachAlign(Agent* agent, const Instance* target);
// Stands off from `target` by both physics proxies' radii along the line from
// it to the player and faces it there; a player standing on the target's
// point keeps its facing. Nothing without both.
void PLAYER_MeleeStandOff(Instance* target, Agent* agent);
// Plays the alignment on the agent's processor: over the frames of property
// 66 when at least 1, else its rotation over the animation. Nothing while a
// partner's wall plant runs or property 68 is true.
void PLAYER_PlayApproachAlign(const PlayerApproachAlign& record, Agent* agent);
// The frame count of property 66 (69 with `alternate`) into `out`: the
// animation-time comparison (type 36, value 8) gives the current animation's
// length in frames, another type-36 value logs a warning and leaves `out`;
// any other value is read as an integer. Returns the property (null: none,
// `out` unchanged).
const SCProperty* PLAYER_ReadAnimFrames(int32_t& out, Agent* agent, bool alternate);
// Turns the player toward the locked target over what is left of the
// agent's animation, unless it stands 80 degrees or more above the player;
// a dead target is let go.
void PLAYER_FaceLockedTarget(Agent* agent);
// The weapon's shot: counted on its use data. Least form until the weapon's
// own code is there.
void Weapon_FireRoutine(ItemUseData* weapon, Instance* item);
// The player's aim mode back to none. Least form: the mode word is cleared.
void Player_ResetAimMode(Player* player, int32_t argument);

// The combat event of the screen script: raised through the hook the screens
// install (none: nothing) unless the suppression byte is set.
extern uint8_t g_combatScreenEventSuppressed;
using CombatScreenEventHook = void (*)();
void PLAYER_SetCombatScreenEventHook(CombatScreenEventHook hook);
void PLAYER_RaiseCombatScreenEvent();
// Message 363 to the instance (null: nothing): its gear action ended.
void PLAYER_PostCombatMessage(Instance* instance);

// ---- Both agents ----
void PSCAF_X_Combat_ResetAim(Agent* agent);        // 146 exit
void PSCAF_A_Combat_AimValues(Agent* agent);       // 149 after-enter, after-enter-shared
void PSCAF_A_Combat_TargetBit(Agent* agent);       // 159 after-enter
void PSCAF_X_Combat_TargetBit(Agent* agent);       // 159 exit
void PSCAF_X_Combat_Stow(Agent* agent);            // 160 exit
void PSCAF_X_Combat_LinkedEvents(Agent* agent);    // 163 exit
void PSCAF_P_Combat_LinkedEvents(Agent* agent);    // 164 per-frame
void PSCAF_A_Combat_Effect(Agent* agent);          // 165 after-enter
void PSCAF_X_Combat_Effect(Agent* agent);          // 165 exit

// ---- Agent 0 ----
void PSCAF_X_Combat_Approach(Agent* agent);        // 148 exit
void PSCAF_A_Combat_FinishingGrab(Agent* agent);   // 151 after-enter
void PSCAF_A_Combat_PairedMove(Agent* agent);      // 152 after-enter, after-enter-shared
void PSCAF_P_Combat_PairedMove(Agent* agent);      // 152 per-frame
void PSCAF_A_Combat_HoldTarget(Agent* agent);      // 153 after-enter
void PSCAF_X_Combat_HoldTarget(Agent* agent);      // 153 exit
void PSCAF_P_Combat_FaceTarget(Agent* agent);      // 154 per-frame
void PSCAF_A_Combat_MeleeApproach(Agent* agent);   // 157 after-enter, after-enter-shared
void PSCAF_A_Combat_PickTarget(Agent* agent);      // 158 after-enter, after-enter-shared

// ---- Agent 1 ----
void PSCAF_X_Combat_Aim(Agent* agent);             // 192 exit
void PSCAF_A_Combat_Fire(Agent* agent);            // 195 after-enter
void PSCAF_X_Combat_Fire(Agent* agent);            // 195 exit
void PSCAF_X_Combat_AimMode(Agent* agent);         // 198 exit
void PSCAF_A_Combat_Idle(Agent* agent);            // 200 after-enter
void PSCAF_A_Combat_Spread(Agent* agent);          // 203 after-enter, after-enter-shared
void PSCAF_A_Combat_LookHold(Agent* agent);        // 204 after-enter
void PSCAF_X_Combat_Look(Agent* agent);            // 204 exit
void PSCAF_P_Combat_Look(Agent* agent);            // 204 per-frame
void PSCAF_A_Combat_ReplayAnim(Agent* agent);      // 207 after-enter, after-enter-shared
void PSCAF_A_Combat_BaseRate(Agent* agent);        // 33 after-enter
