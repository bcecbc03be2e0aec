// Whether the player's body fits at a point on a markup item: a box swept
// along the item, rays beside the point for a supporting surface, a wall
// probe and a head-room ray. They write the player's attach-blocked state
// (PlayerAttachState: 0 free, 1 blocked, 2 not tested) that the conditions
// read.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Agent;
class Player;
struct Instance;
struct MarkupItem;
struct JumpCandidate;

inline constexpr uint32_t kMarkupSpaceTestedKinds = 0x4f408000u;
inline constexpr uint32_t kMarkupSpaceRayFlags = 0xa01a7u;
inline constexpr float kMarkupSweepNeighbourShift = 40.0f;
inline constexpr float kMarkupSideReachExtra = 126.42f;
inline constexpr float kMarkupBoxTestHeight = 31.605f;

// The body clearance query: true when a box of `radius` (and `extra` length
// along the frame's first row; negative: backward) fits at the frame. The
// world's query by default; tests stand their own in (null restores it).
using MarkupClearanceQuery = bool (*)(const Instance* instance, const qel::Matrix4& frame, float radius,
                                      float extra, const char* label);
void MARKUP_SetClearanceQuery(MarkupClearanceQuery query);
bool MARKUP_ClearanceQuery(const Instance* instance, const qel::Matrix4& frame, float radius, float extra,
                           const char* label);

// The shorter test of the attach entry: sweep (flag 0x40000000), wall probe
// (vertical enough items) or side support, on an enabled item.
void MARKUP_TestAttachSpace(Agent* agent, const MarkupItem* item, const qel::Vector3& point, float parameter);
// Activity 43's full check.
void MARKUP_CheckAttachSpace(Agent* agent, const MarkupItem* item, const qel::Vector3& point, float parameter);
void PSCAF_P_Markup_CheckSpace(Agent* agent);
bool MARKUP_SweepSegmentBox(const Instance* instance, const MarkupItem* item, float x, const qel::Vector3& point,
                            Agent* agent = nullptr);
// Result flag 5 (first side) or 4 (second side) when only one side holds.
bool MARKUP_FindSideSupport(uint32_t* flags, const MarkupItem* item, const qel::Vector3& point, Agent* agent);
bool MARKUP_IsBelowLowest(const Agent* agent);
void MARKUP_SetBlockedAll(Player* player);
void MARKUP_AcceptGroundFrame(Agent* agent, const qel::Matrix4& frame);
// The wall ahead of the point on a vertical item: the frame (first row the
// wall's inward direction) at the hit; false when nothing is hit.
bool MARKUP_WallProbe(Agent* agent, const MarkupItem* item, const qel::Vector3& point, qel::Matrix4& frame);
bool MARKUP_TestHeadRoom(const qel::Vector3& point, const Instance* instance);
bool MARKUP_TestBox(const Instance* instance, const qel::Matrix4& matrix);
bool MARKUP_IsHangHeightInRange(const Agent* agent, const qel::Vector3& target);

// The cached tests of a jump candidate: one entry per test kind (0
// untested, 1 passed, 2 failed).
struct MarkupSpaceCache {
    static constexpr int32_t kKinds = 4;
    uint8_t entries[kKinds] = {};
};
bool MARKUP_CachedSpaceTest(Instance* player, Instance* other, int32_t kind, const JumpCandidate& candidate,
                            MarkupSpaceCache& cache);
