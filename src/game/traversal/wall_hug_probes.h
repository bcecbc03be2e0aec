// The wall-hug questions the player state tables ask before the player stands
// against a wall-hug item (kind 0x40000000): the clearance probe at an attach
// frame with its corner handling, the attach test, the slope-kind test, and
// the grapple-side condition. Read-only: none changes the player, the item or
// the state control. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Agent;
struct CollisionRayRecord;
struct ConditionScratch;
struct Instance;
struct MarkupAttachRecord;
struct MarkupItem;
struct SCCondition;

// Probe results.
inline constexpr int32_t kWallHugNoWall = 0;
inline constexpr int32_t kWallHugClear = 1;
inline constexpr int32_t kWallHugBlocked = 2;
// Every wall-hug ray collides with these.
inline constexpr uint32_t kWallHugRayMask = 0x2C19E7u;

// Object-data offsets of the probe lengths (16-bit, the wall minimum a float).
inline constexpr uint32_t kWallHugProbeBackOffset = 1888;
inline constexpr uint32_t kWallHugWallReachOffset = 1890;
inline constexpr uint32_t kWallHugProbeHeightOffset = 1896;
inline constexpr uint32_t kWallHugSupportDepthOffset = 1926;
inline constexpr uint32_t kWallHugSupportRangeOffset = 1928;
inline constexpr uint32_t kWallHugWallMinimumOffset = 1944;

// The ray record's ends in the frame: (0, near, h) to (0, -far, h), h the
// probe height of the instance's object data (0 without it).
void WallHugSetProbeRay(const Instance* player, CollisionRayRecord& record, float far, float near);
// The vertical ray from probe height above `point` to support depth below it
// ends within -depth < v < range (both strict) of the point.
bool WallHugHasSupport(Agent* agent, const qel::Vector3& point);
// Which probe of a corner the move zone chooses: zone 52 the one after it,
// 51 the one before, 53 after when the player faces along the segment at the
// parameter; other zones send their diagnostic and choose the one after.
bool WallHugMoveZoneSide(const MarkupItem* item, int32_t zone, float parameter, Agent* agent);

// The probe at one attach frame: 0 no wall within reach, 2 a wall closer than
// the minimum or no support under the wall side, else 1.
int32_t WallHugProbeFrame(const qel::Matrix4& frame, Agent* agent);
// The clearance against the item's wall at the parameter, probed at the
// caller's frame, or near a corner at both sides of it (the move zone, state
// property 133, choosing when they differ).
int32_t WallHugCheckClearance(Agent* agent, const qel::Matrix4& frame, const MarkupItem* item, float parameter);
// The probe places either side of the corner nearest the parameter (n the
// neighbouring segment): on the segment that ends at the corner and the one
// that starts there, each 135.9015 from the corner. At the end of a closed
// item's last segment the corner taken is that segment's start: only the
// index before the corner wraps.
void WallHugCornerProbes(const MarkupItem* item, float parameter, int32_t neighbour, float& t1, float& t2,
                         qel::Vector3& p1, qel::Vector3& p2);
// False without probing unless the record's item is a wall-hug item; else the
// clearance at the record's parameter from `point` is clear.
bool WallHugCanAttach(Agent* agent, const MarkupAttachRecord& record, const qel::Vector3& point);
// An item of a slope kind (0xE000000) that is vertical enough, else
// horizontal enough.
bool MARKUP_IsVerticalOrHorizontalEnough(const MarkupItem* item);

// Condition 227: codes 167 (grapple side 1) and 168 (side 2); other codes
// false; the negate bit inverts every answer.
bool PSCCF_GrappleSide(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// Whether a wall-hug move in zone 51-53 has room at `position` along `item`.
bool WallHugCheckClearance(const MarkupItem* item, int32_t zone, float position, Agent* agent);
