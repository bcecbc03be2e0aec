// The space around a target in which attackers take up positions. The circle
// around the target is cut into 32 sectors; a reservation names a sector range,
// a distance class and, through its holder, a slot number 0..7. Each octant and
// slot has a stored plane (normal A[k] through point B[k], k = octant * 8 + slot)
// that slot positions may be bent and snapped onto.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

// Sector range of a reservation: sectors lo..hi in thirty-seconds of a turn,
// wrapping through 31 and 0 when lo > hi; distance class 0..3.
struct SlotSectorRange {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t distanceClass = 0;
};

// The sectors between a range's ends: last - first + 1, or, for a range that
// wraps past sector 31, first - last - 1 (the sectors outside it).
inline int32_t SectorGap(const SlotSectorRange& range) {
    return range.hi >= range.lo ? range.hi - range.lo + 1 : range.lo - range.hi - 1;
}

// An attacker's claim on a place around a target.
struct TargetSlotReservation {
    qel::InstanceHandle holder;
    SlotSectorRange range;
    // The target it is made around, how far it got (0 none, 1 pending, 2
    // granted), the reserved point and the word after it (3 after a reset),
    // and its last byte.
    qel::InstanceHandle target;
    int32_t state = 0;
    qel::Vector3 point;
    int32_t countWord = 0;
    uint8_t flag = 0;
    int32_t kind = 0;          // the kind of slot granted, 0 none
    // The behaviours' two words (starting 1 and 0) and two bytes (starting 1
    // and 1) of the reservation.
    int32_t words[2] = {1, 0};
    uint8_t bytes[2] = {1, 1};
    // A granted reservation of a kind, whose holder still exists, goes back
    // through its target's slot manager; when the target is gone there is no
    // manager to go through, so it is reset as a pending one is and the
    // manager's grid entries are cleared when the manager's owner goes. A
    // pending one is reset (kind 0, no target, no range, no point, state 0,
    // flag 0, count word 3) whether or not its holder exists. Any other stays.
    void Cancel();
    // Granted: the count word cleared, any earlier reservation cancelled, the
    // request's holder, target and point taken, with its kind and range.
    void Grant(const TargetSlotReservation& request, const SlotSectorRange& sectorRange, int32_t grantedKind);
    // The reset of a pending reservation.
    void Reset();
    // Whether the holder may attack its target now: the reservation can be
    // made (CanReserveTargetSlot) and the target's slot manager finds the
    // holder within kTargetSlotReach of its slot; else the forced byte
    // (`flag`), else whether the state word is set.
    bool IsInReach() const;
};
inline constexpr float kTargetSlotReach = 31.605f;
// The holder is an enemy with its data block and the target has a slot manager.
bool CanReserveTargetSlot(const TargetSlotReservation& reservation);

inline constexpr int32_t kSlotSectors = 32;
inline constexpr int32_t kSlotsPerOctant = 8;
inline constexpr int32_t kSlotTableSize = 64;
inline constexpr int32_t kAttachAreaHandles = 8;
inline constexpr float kSlotDistanceClass[4] = {0.0f, 948.15f, 1896.3f, 3160.5f};
inline constexpr float kSlotPlaneReach = 948.15f;
inline constexpr float kDefaultAttackRangeMidpoint = 632.1f;
inline constexpr float kDefaultAttackRangeMinSq = 99887.617f;    // 316.05 squared
inline constexpr float kDefaultAttackRangeMaxSq = 898988.5f;     // 948.15 squared

class AttachPoint {
public:
    // Every slot entry starts as the up axis through the owner's position, so an
    // entry the slot manager never fills still gives a usable plane.
    explicit AttachPoint(Instance* owner = nullptr);

    // Rotation-only frame of the owner, turned so the owner's up meets the ground
    // normal of the selected navigation area when that area is live.
    void ComputeWorldMatrix(qel::Matrix4& out) const;
    // Horizontal facing and the axis sectors turn about: an owner within 45
    // degrees of upright faces (0, -1, 0) about the world up axis whatever its
    // yaw; a more tilted one faces (its Z x up) about its own Z axis.
    static void GetFacing(const qel::Matrix4& m, qel::Vector3& facing, qel::Vector3* axis);
    // Yaw of an instance around the attach point, in [0, 2*pi).
    float GetRelativeYaw(const Instance* instance) const;
    // World position of a slot. A slot outside 0..7 gives the unbent, unsnapped
    // position rather than reading past the tables.
    void ComputeSlotPosition(qel::Vector3& out, const SlotSectorRange& range, int32_t slot, float extra, bool bend,
                             bool snap) const;
    // The point moved along A[k] onto the slot's stored plane when the plane lies
    // within 948.15 units; otherwise (or for a sector or slot out of range) the
    // point itself.
    void SnapToSlotPlane(qel::Vector3& out, int32_t sector, int32_t slot, const qel::Vector3& point) const;

    qel::InstanceHandle owner;
    qel::Vector3 slotDirections[kSlotTableSize];   // A
    qel::Vector3 slotPoints[kSlotTableSize];       // B
    AreaHandle areas[kAttachAreaHandles];
    int32_t selectedArea = 0;
};

// Middle angle of a sector range in radians (wrapping ranges taken the short way
// through 0).
float SlotSectorMidAngle(const SlotSectorRange& range);
// Middle sector of a range, 0..31, and its octant 0..7.
int32_t SlotSectorMidpoint(const SlotSectorRange& range);
inline int32_t SlotSectorOctant(const SlotSectorRange& range) { return SlotSectorMidpoint(range) / 4; }
bool SlotSectorContains(const SlotSectorRange& range, int32_t sector);

// Whether the reservation's holder may attack from where it stands: at once when
// its slot is within reach, else when it is in its attack range band, in the
// reserved sectors and not too far above the slot.
bool AttackTargetInRange(const AttachPoint& attachPoint, const TargetSlotReservation& reservation, float reach);

// Middle of the instance's attack range (632.1 without a range payload).
float INSTANCE_GetChainRangeMidpoint(const Instance* instance);

struct FamilyChainNode;
struct AttackRangePayload;
// First non-null payload along a family-data chain, taken as an attack range;
// null for a null start (reported) or when none is found.
const AttackRangePayload* NodeChain_FirstRangePayload(const FamilyChainNode* node);
