// The attach entry of agent 0's markup states (activity 23): it settles the
// item the player attaches to (locally, or as the partner's machine chose
// it), tests that the body fits and hands the attach pose to the animation
// through the routine of the state's target kind. One table maps every kind
// to its routine.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class Agent;
class Player;
struct Instance;
struct MarkupItem;
struct ReceivedAttach;
struct AttachPose;
struct HandMatchRecord;

inline constexpr int32_t kSCPropertyAttachTargetPrepare = 109;
inline constexpr int32_t kSCPropertyAttachTarget = 99;
inline constexpr int32_t kSCPropertyAttachChoose = 98;
inline constexpr int32_t kSCPropertyAttachTestSpace = 89;
inline constexpr int32_t kSCPropertyAttachTestCurrent = 90;
inline constexpr float kMarkupBoxHangHeight = 316.05f;
inline constexpr float kMarkupBoxHalfHang = 158.025f;
inline constexpr float kMarkupGravity = -5.724430084228516f;

// Activity 23's Entry and EntryContinued.
void PSCPF_MarkUpAttach_SetAnimTarget(Agent* agent);

// The attach point of the item at (a, b): a box item's (markup tuning kind
// 2) panel point, else the item's own point at a. False for null arguments
// or a point the item does not have.
bool PLAYER_ComputeAttachFrame(Player* player, const MarkupItem* item, qel::Vector3& out, float a, float b);
// out = origin + a axis 1 + b axis 2 (rows 3, 0 and 1 of the frame).
void Box3_PointAt(const qel::Matrix4& frame, qel::Vector3& out, float a, float b);
// A box item's panel as a frame (rows: edge U, edge W, normal, origin).
bool MarkupBox_Frame(const MarkupItem* item, qel::Matrix4& out);
// The item an attach of the state goes to, and the second one it leaves.
void MarkUpAttach_QueryJumpTarget(Player* player, MarkupItem** item, MarkupItem** second, bool fromProperty);
// The item flag of a free-hang item (the box panels).
inline constexpr uint32_t kMarkupFreeHang = 0x4000;
// Attaches the player to its jump target's item by the item's kind: a
// vertical item at the target point plus `offset`, a horizontal one at the
// target's parameter (Player::AttachToHorizontalMarkup), a free-hang item as
// a vertical one; `angle` is the attach heading. False, nothing attached and
// a diagnostic line, for an item of none of the three kinds; false without a
// target.
bool PLAYER_AttachToJumpTarget(Player* player, const qel::Vector3& offset, float angle = 0.0f);
// The partner's choice for the partner's player (the attach packets' handler).
void PLAYER_ReceiveAttach(const ReceivedAttach& data);
// Installs the packets' handler and the section lookup.
void PLAYER_InstallAttachPackets();
// Sends the player's attach markup to the partner; false when nothing was sent.
bool PLAYER_SendAttachMarkup(Player* player, Instance* instance);

// The outward normal of the box face the player faces; the first face
// without any hit.
void MarkupBox_FaceNormalToward(const MarkupItem* box, const qel::Vector3& point, qel::Vector3& out);
// The point's coordinates along the frame's two horizontal axes (over their
// lengths; 0 along an axis of no length).
void MarkupBox_ProjectPoint(const qel::Matrix4& frame, const qel::Vector3& point, float& a, float& b);

// ---- The routines, by target kind ----
using MarkUpAttachRoutine = void (*)(Agent* agent, bool fromProperty);
// The routine of a kind; null for kind 0 and for kinds without one.
MarkUpAttachRoutine MarkUpAttach_RoutineFor(int32_t kind);

void MarkUpAttach_SetInAirTarget(Agent* agent, bool fromProperty);            // 9
void MarkUpAttach_SetAlignYaw(Agent* agent, bool fromProperty);               // 10
// The engaged object's goal frame as the player's anim-target frame, and an
// engagement target when the engagement record's mode word is 0; nothing
// without a live engaged object.
void MarkUpAttach_SetEngagementTarget(Agent* agent, bool fromProperty);       // 11
void MarkUpAttach_SetHangAlign(Agent* agent, bool fromProperty);              // 12
void MarkUpAttach_SetWallPointTarget(Agent* agent, bool fromProperty);        // 13
void MarkUpAttach_SetGearAimTarget(Agent* agent, bool fromProperty);          // 14
void MarkUpAttach_SetHangFromAirTarget(Agent* agent, bool fromProperty);      // 71
void MarkUpAttach_SetHangFromGroundTarget(Agent* agent, bool fromProperty);   // 72
void MarkUpAttach_SetBit22Target(Agent* agent, bool fromProperty);            // 73, 81
void MarkUpAttach_SetAirAttachTarget(Agent* agent, bool fromProperty);        // 74
// The jump target attached, then a pole target installed (none when it
// cannot be made).
void MarkUpAttach_SetVPoleAttachGroundTarget(Agent* agent, bool fromProperty); // 76
// The jump target attached; request type 1 aligns the hands onto the pillar
// at once, type 2 installs a pillar target.
void MarkUpAttach_SetPillarAttachGroundTarget(Agent* agent, bool fromProperty); // 77
void MarkUpAttach_KeepJumpTarget(Agent* agent, bool fromProperty);            // 79
void MarkUpAttach_SetStoredFrameTarget(Agent* agent, bool fromProperty);      // 80, flag byte bit 0
void MarkUpAttach_SetGroundAttachTarget(Agent* agent, bool fromProperty);     // 80
void MarkUpAttach_SetWalkOntoSlopeTarget(Agent* agent, bool fromProperty);    // 85
void MarkUpAttach_SetBoxPullUpTarget(Agent* agent, int32_t variant, bool fromProperty);   // 89, 90
void MarkUpAttach_SetJumpLandingTarget(Agent* agent, bool fromProperty);      // 98
void MarkUpAttach_SetMarkupFrameTarget(Agent* agent, bool fromProperty);      // 95
// The attach state's busy byte into the flag byte of the expression context
// of the owner's first processor (nothing without one).
void ExprContext_SetFlag(Agent* agent);
void MarkUpAttach_SetBeamAttachTarget(Agent* agent, bool fromProperty);       // 96
void MarkUpAttach_SetFacingTarget(Agent* agent, bool fromProperty);           // 97
void MarkUpAttach_SetPoleFrame(Agent* agent, bool fromProperty);              // 99
void MarkUpAttach_SetWallhugTarget(Agent* agent, bool fromProperty);          // 100
// The pose kinds 89 and 90 end on: a hand-matching target for two items of
// which the first is a box (flag 0x4000), else an air attach target.
void MarkUpAttach_SetHandMatchTarget(Agent* agent, const MarkupItem* first, const MarkupItem* second,
                                     const AttachPose& pose);

// Off a pillar, by the request type: 1 aligns the bone onto the stored
// detach point at once, 2 installs a detach target, others do nothing.
void MarkUpAttach_SetPillarDetachTarget(Agent* agent);

// ---- Helpers ----
// Index of the item in the list, 0 when absent.
int32_t ItemIndexInList(MarkupItem* const* list, int32_t count, const MarkupItem* item);
// side = direction x up (normalised; zero for a vertical direction).
void MarkupSideAxis(qel::Vector3& out, const qel::Vector3& direction);
// The point `distance` from the start (from the end when `fromEnd`) along
// the segment, and segment + covered / length (segment + 0.1 for a segment
// of no length).
float WallHugSegmentPoint(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end, int32_t segment,
                          float distance, bool fromEnd);
// The rotation facing `direction` as the stored attach frame, and point -
// the rotated offset as its translation.
void StoreAttachFrame(const qel::Vector3& direction, const qel::Vector3& offset, Agent* agent,
                      const qel::Vector3& point);
// The hand-match record of two items: their first segments' ends and unit
// directions.
void HandMatchRecord_Init(HandMatchRecord& out, const MarkupItem* first, const MarkupItem* second);
// A ray between the frame's points (0, a, 0) and (0, b, 0) hits; `name`
// labels the query.
bool FrameRayHits(const Instance* instance, const qel::Matrix4& frame, float a, float b, const char* name);
// The alignment target: `position`, turned about up by `yaw`.
void MarkUpAttach_SetAlignment(Player* player, const qel::Vector3& position, float yaw);
// The pose delivered by the state's request type: 1 aligns at once, any
// other installs a new air attach target (cleared when it cannot be made).
void MarkUpAttach_DeliverPose(Agent* agent, const AttachPose& pose);
// The object data's hand offset turned about up by (instance yaw + pi).
qel::Vector3 MarkUpAttach_RotatedHandOffset(const Player* player);
// The markup tuning's float at `offset` for the item (0 without one).
float MarkUpAttach_TuningFloat(const Player* player, const MarkupItem* item, uint32_t offset);
