// The airborne player: activity 74's in-air process of agent 0 (the fall,
// the fatal fall, the in-air blends, the jump kept on its target by the
// descriptor's air mode, stick steering and the approach to a surface
// below), the ladder rungs of activity 69, the velocity frame of activity 71,
// and the jump-motion routines they share. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/player/player_manager.h"

class Agent;
class AnimProcessor;
struct Instance;
struct JumpArc;
struct JumpCandidate;
struct JumpDescriptor;
struct MarkupItem;

// An approach to a surface runs while message 458 is at most this many
// frames old.
inline constexpr int32_t kInAirApproachFrames = 99;
// A fall from higher than this lets a partner's held object tell its player.
inline constexpr float kInAirLinkedFallHeight = 1264.2f;
// A fatal fall drops its target when more than this is left of the jump.
inline constexpr float kInAirDropTargetTime = 3.0f;
// Movement modes of the in-air process.
inline constexpr int32_t kMoveModeInAir = 8;
inline constexpr int32_t kMoveModeApproach = 10;

// ---- Movement requests and blends ----
// x, y and z, the kind (16 bits, widened with its sign) and the weight; the
// fourth float stays.
void MoveRequest_Set(Player::MoveRequest& request, float x, float y, float z, int16_t kind, float weight);
// The record's processor's blend parameters 0-2 each moved toward its target
// by at most `step` (keeping the sign of the difference), then held to
// [-1, 1]. Nothing without a processor.
void AnimBlend3_StepToward(InAirBlendRecord& record, float step);
// The same by the record's rate times `timeMultiplier`.
void InAirBlend_Advance(InAirBlendRecord& record, float timeMultiplier);

// ---- Attach records ----
// The record's item, result word, tags and counter cleared.
void MarkupAttachRecord_Clear(Player* player, MarkupAttachRecord& record);
// The record's target (its item) cleared.
void MarkupAttachRecord_ClearTarget(MarkupAttachRecord& record);
// A jump candidate from the record: item, segment trunc(position), time,
// position, target point, the target's motion over the time, the tags and
// the arc.
void MarkupAttachRecord_ToCandidate(JumpCandidate& candidate, const MarkupAttachRecord& record);
// Lets go of the item the player hangs from (the previous support keeps it);
// without one the previous support is forgotten.
void Markup_Detach(Player* player);

// ---- Jump launches in the air ----
// Re-aims the jump of `record` from `arc`: the player plans the arc onto the
// record's target point up to `refinements` times (stopping once a plan
// changes nothing; a plan that fails keeps the arc), and the record's time to
// target becomes the planned air time. `force` gives mode 1. With `apply` the
// instance's velocity (in its current velocity frame) and gravity come from
// the result. The record keeps the arc, the animation and the landing value.
void JUMP_Launch(Player* player, MarkupAttachRecord& record, const JumpArc& arc, int32_t refinements, bool force,
                 bool apply, const JumpAnimReference& animation, AnimProcessor* processor, int32_t landingValue,
                 int32_t mode);
// The landing value the object data gives an item (Player::GetLandingValue;
// 0 without a player).
int32_t Player_GetLandingValue(const Player* player, const MarkupItem* item);

// The in-air animation: the in-air blends stepped toward the jump's target.
void InAir_UpdateAnimation(Player* player, AnimProcessor* processor, const qel::Vector3& velocity, uint8_t byte);
// Blend parameter 0 from the slope below; with `store` the first record
// takes the velocity (local and world) and the yaw away from the slope; on a
// slope steeper than 0.95 in z the slide along it becomes request 0 and the
// movement mode 10.
void InAir_Approach(Agent* agent, bool store);
// Air mode 1: the stick steers the jump (request 0) within the descriptor's
// limits; nothing with a jump target or for a replica.
void InAir_SteerByDescriptor(Agent* agent, const JumpDescriptor* descriptor);
// Air mode 2: a jump that would miss `record`'s target is launched again at
// it; otherwise request 1 steers toward the target sideways.
void InAir_AimAtTarget(Agent* agent, const JumpDescriptor* descriptor, MarkupAttachRecord& record,
                       MarkupAttachRecord& first);
// Air mode 0: the flight follows the first record's arc, launched again at
// the target while more than the object data's retarget time is left.
void InAir_FollowArc(Player* player, Agent* agent, const qel::Vector3& localVelocity);
// After-enter-shared of 74: the in-air requests, the detach, the falling
// flags, the blends, the approach or mode 8 and the held-object byte.
void PSCAF_B_InAir_Start(Agent* agent);
struct PlayerSC_InAir {
    // Per frame of 74.
    static void FallProcessGeneric(Agent* agent);
};

// ---- Ladders and the velocity frame (activities 69 and 71) ----
// The global the velocity-frame switch sets on every call.
extern int32_t g_playerAirborneValue;
// The instance's velocity and acceleration turned into the player's local
// axes (local) or the world's when that differs from the player's frame and
// either is not zero; the frame flag takes `local`; the global takes `value`.
void PLAYER_SetVelocityFrame(Instance* instance, bool local, int32_t value);
// The rung point of a ladder item for the state's animation: bottom + (rung
// spacing x n + first-rung offset) along the ladder, half way to its side
// point, the wall distance off its face. False without the item's three
// points.
bool Ladder_RungPoint(const Agent* agent, const MarkupItem* item, float rung, qel::Vector3& out);
// The rung an entry aims at: trunc((spacing / 2 - rootOffset) / spacing +
// current), held to 0 .. count - margin; rung 0 for a spacing of 0.
int32_t Ladder_EntryRung(const Agent* agent, float rootOffset, int32_t current, int32_t count);
void PSCAF_E_Ladder_Enter(Agent* agent);   // 69 Entry, EntryContinued
void PSCAF_X_Ladder_Exit(Agent* agent);    // 69 Exit
void PSCAF_A_Jump_WorldVelocity(Agent* agent);   // 71 Start
void PSCAF_X_Jump_LocalVelocity(Agent* agent);   // 71 Exit
void PSCAF_P_Jump_InAir(Agent* agent);           // 71 Process
// Keeps the current jump on its target: a target that moves with an
// instance (or a linked instance without a target) carries the landing along;
// otherwise, within reach of the launch point, the velocity is aimed afresh
// at the item's attach point, never longer than the reach.
void JumpRecord_TrackTarget(Player* player, const qel::Vector3& point, float remainingTime);
// The jump's in-air blend targets from the jump's target and its descriptor,
// then the blend advanced; the mirror request follows the target's side.
void JumpBlend_Update(Player* player, AnimProcessor* processor);
// What the in-air blends read of the jump's target: a blend value, the way
// to it (horizontal) and its height above the player, a kind and a mirror
// flag. False without a target item.
struct InAirTargetRecord {
    qel::Vector3 horizontal;
    float vertical = 0.0f;
};
bool Player_GetInAirTarget(Player* player, AnimProcessor* processor, const MarkupItem* item, float* value,
                           InAirTargetRecord* target, int32_t* kind, bool* mirror);
// Two blend targets of a target record against a descriptor's reach values:
// the height over the up (or down) reach in -1..1, the horizontal length over
// the across reach in 0..1; a reach of 0 or less gives 0.
void Player_ComputeJumpReach(const Player* player, float* first, float* second, const InAirTargetRecord& target,
                             const JumpDescriptor* descriptor);
// Corner 1 or 2 of a box item moved by the object data's corner offsets along
// the box frame's second, third and first axes; false otherwise.
bool MarkupBox_OffsetCorner(const MarkupItem* item, qel::Vector3& out, int32_t corner, const Instance* playerInstance);
// The replica's side: the velocity a received mid-jump packet carries.
void PLAYER_ApplyJumpPacketMid(Instance* instance, const qel::Vector3& velocity);
