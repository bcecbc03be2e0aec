// Falls, the dodge jump, death and revival: the body agent's activities that
// launch a dodge and kill on a fatal one, apply falling damage at landing
// (also after a fall from the rope), knock the player down at the start of a
// death, watch the death states and put the player back into the world; in a
// two-player game the downed, dead-body and respawn states with their HUD
// events, revive prompt, tutorial and marker; and the launch, air attach,
// landing and proxy-velocity steps of free motion. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/statecontrol/sc_push_pull.h"

class Agent;
class AnimProcessor;
class Player;
struct Instance;
struct ReviveCounter;

// The gravity free motion starts with, per frame squared.
inline constexpr float kFreeMotionGravity = -5.72443f;
// How far above its point a revived player reappears.
inline constexpr float kReviveHeightOffset = 15.8025f;
// A falling-damage delay at most this long applies at the start.
inline constexpr float kFallDamageDelayMinimum = 0.0001f;
// The jump kind of the dodge.
inline constexpr int32_t kJumpKindDodge = 5;
// The limbo type a fatal fall sends.
inline constexpr uint8_t kLimboTypeFalling = 8;

// Player m_flags bits these states set and read.
inline constexpr uint32_t kPlayerFlagFallDamaged = 0x2;
inline constexpr uint32_t kPlayerFlagReviving = 0x8;
inline constexpr uint32_t kPlayerFlagDowned = 0x40;
inline constexpr uint32_t kPlayerFlagReviveInPlace = 0x80;
inline constexpr uint32_t kPlayerFlagKnockedDown = 0x100;
inline constexpr uint32_t kPlayerFlagsNotAlive = 0x248;    // another player lacking these counts as alive
inline constexpr uint32_t kPlayerFlagsRespawnClear = 0x88;
// The damage flag word: the dodge's, the dodge's while it falls (its 0x8 bit
// keeps the fall word from being set again) and the knock-down's bits.
inline constexpr uint32_t kDamageFlagsDodge = 64;
inline constexpr uint32_t kDamageFlagsDodgeFalling = 0x1049;
inline constexpr uint32_t kDamageFlagsKnockDown = 0x10408;
inline constexpr uint32_t kDamageFlagFalling = 0x8;

// ---- Motion ----
// The four motion channels reset and free motion started with `gravity`
// (channel 0: (0, 0, gravity), mode 1, weight 1), the velocity zero, the
// acceleration (0, 0, gravity) and the velocity frame local.
void Player_ResetMotion(Instance* instance, float gravity);
// A launch into free motion: channel 0 (0, 0, gravity), mode 1, weight 1,
// the velocity (vx, vy, vz) and the velocity frame local.
void Player_Launch(Instance* instance, float gravity, float vx, float vy, float vz);
// The player's look brought up to date after a survived fall. Least form
// until the render layer draws the player's damage states: counted.
void Player_RefreshVisual(Player* player);
// The partner's markup frame becomes the player's (support item and
// position, attach point, segment and frame vectors); the frame's local
// point is the partner's velocity, its world point that velocity turned by
// the player's rotation.
void Player_TakeMarkupFrame(Player* player, const Player* from);
// Bit 0 of the flag word of every active track (one playing an entry) of
// the processor off; nothing for null.
void AnimProcessor_ClearTrackBit0(AnimProcessor* processor);
// The camera manager of the instance (the global one while the debug camera
// runs, else the player's own, player 0's for an instance without one) back
// on its game camera.
void CameraManager_RestoreGameCamera(Instance* instance);
// A pending revival event (150) raised, the remaining revivals down by the
// step (not below 0), the counter marked done and the scripts told the
// players' total. Nothing without a counter.
void ReviveCounter_Consume(ReviveCounter* counter, Player* player);
// The dodge's jump record (kind 5): the launch is the instance's velocity in
// its own axes (y backward) and the counter 0; nothing else is computed until
// the jump code owns the record.
void PSCAF_ComputeJumpRecord(Agent* agent, int32_t kind);
// What a locally controlled player that died of a fall tells its partner.
void PLAYER_SendFallLimbo(Instance* instance, const char* caller);
// The receiving side of that packet (installed at start-up): the named
// player dies of the limbo type.
void PLAYER_ReceiveLimbo(Instance* instance, uint8_t type);
// The item flag: with the current entry of the active slot live and its use
// record flagged 0x4, the item-flag byte 1 and true; else 0 and false. A slot
// outside 0-17 or an entry outside its list leaves the byte as it is.
bool Player_UpdateItemFlag(Player* player);

// ---- The body agent's activities of falls, the dodge, death and revival ----
void PSCAF_KnockDown(Agent* agent);            // 91 Start
void PSCAF_CountWhileFlag(Agent* agent);       // 142 Start, StartContinued
void PSCAF_ResetCount(Agent* agent);           // 142 Exit
void PSCAF_E_Combat_DodgeJump(Agent* agent);   // 143 Entry
void PSCAF_X_Combat_DodgeJump(Agent* agent);   // 143 Exit
void PSCAF_P_Combat_DodgeJump(Agent* agent);   // 143 Process
void PSCAF_FallingDamageStart(Agent* agent);   // 171 Start
void PSCAF_FallingDamageDelayed(Agent* agent); // 171 Process
void PSCAF_DeathWatch(Agent* agent);           // 226 Process
void PSCAF_DeathTimeout(Agent* agent);         // 227 Process
void PSCAF_ReviveStart(Agent* agent);          // 228 Start
void PSCAF_Revive(Agent* agent);               // 229 Start
// Falling damage at landing: on the rope by the swing speed, else by the
// height fallen; a survivor's motion is reset and its flag 0x2 set.
void PSCAF_M_Physics_ApplyFallingDamage(Agent* agent);
// The death states' per-frame update: with `dying` the revive marker shows
// (a downed player waits for its partner); without it the marker goes.
void PSCAF_DeathUpdate(Player* player, int32_t dying);
// The death state timed out: the player becomes a dead body beside its partner.
void PSCAF_EndDeath(Player* player);

// ---- Co-op: downed, dead, respawn and the revive helpers ----
void PSCAF_P_Coop_BoostPose(Agent* agent);     // 225 Process
void PSCAF_X_Coop_BoostPose(Agent* agent);     // 225 Exit
void PSCAF_A_Coop_Downed(Agent* agent);        // 226 Start
void PSCAF_X_Coop_Downed(Agent* agent);        // 226 Exit
void PSCAF_E_Coop_Dead(Agent* agent);          // 227 Entry, EntryContinued
void PSCAF_X_Coop_Dead(Agent* agent);          // 227 Exit
void PSCAF_X_Coop_Respawn(Agent* agent);       // 228 Exit
void PSCAF_P_Coop_ReviveMarker(Agent* agent);  // 228 Process
void PSCAF_X_Coop_ReviveTimer(Agent* agent);   // 229 Exit
// The player's script object hears it died / respawned (counted on the
// player until its script class binds the events).
void PLAYER_RaiseDeadEvent(Player* player);
void PLAYER_RaiseRespawnEvent(Player* player, int32_t value);
// The global tutorial flags (byte 4: the revive tutorial was shown).
uint8_t* PLAYER_TutorialFlags();
inline constexpr int32_t kTutorialFlagRevive = 4;
// How many file-system pumps a revive marker's load may take before the
// marker is given up for this show.
inline constexpr int32_t kReviveMarkerLoadPumps = 256;

// ---- Free motion: launch, air attach, landing and the proxy velocity ----
void PSCAF_E_Air_Launch(Agent* agent);               // 174 Entry
void PSCAF_E_Air_Attach(Agent* agent);               // 150 Entry
void PSCAF_X_Air_Fall(Agent* agent);                 // 171 Exit
void PSCAF_A_Air_LandOnRidden(Agent* agent);         // 172 Start
void PSCAF_A_Air_StoreProxyVelocity(Agent* agent);   // 173 Start, StartContinued, Exit
// The exit of the dodge (143): the support attach record bound to the
// support and refreshed; property 177 at 53 clears its hold; the support's
// velocity at the player joins the stored swing velocity (player axes).
void PLAYER_AttachToSupportAir(Agent* agent);
// The first of the player's eight timed force slots that is not active takes
// `slot`; false (dropped) when all eight are active.
struct PlayerTimedForceInit {
    int32_t kind = 0;
    Instance* target = nullptr;
    Instance* source = nullptr;
    qel::Vector4 point;
    bool localPoint = false;
    qel::Vector4 force;
    float time = 0.0f;
};
bool ContactList_Add(Player* player, const PlayerTimedForceInit& slot);
