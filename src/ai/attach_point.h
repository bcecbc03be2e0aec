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
// wrapping through 31 and 0 when lo > hi; the first ring, which is the
// distance class 0..3 the slot position is taken at, and the last ring.
struct SlotSectorRange {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t distanceClass = 0;
    int32_t lastRing = 0;
};

// The sectors between a range's ends: last - first + 1, or, for a range that
// wraps past sector 31, first - last - 1 (the sectors outside it).
inline int32_t SectorGap(const SlotSectorRange& range) {
    return range.hi >= range.lo ? range.hi - range.lo + 1 : range.lo - range.hi - 1;
}

// What an attacker asks of its target's slot manager: who asks, around
// whom, the kind of place (1 any side, 2 behind the holder's heading, 3 in
// front; other values count as 1), the point it asked from and whether kind
// 1 will do when that side is taken. A reservation starts with these fields,
// so a request is copied over it whole.
struct TargetSlotRequest {
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    int32_t kind = 0;
    qel::Vector3 point;
    uint8_t fallback = 0;
};

// An attacker's claim on a place around a target.
struct TargetSlotReservation : TargetSlotRequest {
    // How far it got (0 none, 1 pending, 2 granted) and the last answer (0
    // granted, 1 no free range, 2 a free range whose position is cut off, 3
    // after a reset).
    int32_t state = 0;
    int32_t result = 0;
    SlotSectorRange sectorRange;
    uint8_t flag = 0;
    // Set whenever the place held changes (granted, moved to another range
    // or target, or lost), so a route laid to the old place is laid again;
    // whoever acts on it clears it.
    uint8_t changed = 0;
    // The behaviours' two words (starting 1 and 0) and two bytes (starting 1
    // and 1) of the reservation.
    int32_t words[2] = {1, 0};
    uint8_t bytes[2] = {1, 1};
    // A granted reservation of a kind, whose holder still exists and may
    // reserve slots, goes back through its target's slot manager; when the
    // target is gone there is no manager to go through, so it is reset as a
    // pending one is and the manager's grid entries are cleared when the
    // manager's owner goes. A pending one is reset (kind 0, no target, no
    // range, no point, state 0, flag 0, result 3) whether or not its holder
    // exists. Any other stays.
    void Cancel();
    // Granted: the result cleared, any earlier reservation cancelled, the
    // request copied over the reservation's first fields, with the kind and
    // range granted.
    void Grant(const TargetSlotRequest& request, const SlotSectorRange& range, int32_t grantedKind);
    // The reset of a pending reservation.
    void Reset();
    bool IsAssigned() const { return state == 2; }
    bool IsHolderValid() const { return holder.Get() != nullptr; }
    // Whether the holder may attack its target now: the reservation can be
    // made (CanReserveTargetSlot) and the target's slot manager finds the
    // holder within kTargetSlotReach of its slot; else the forced byte
    // (`flag`), else whether the state word is set.
    bool IsInReach() const;
    // CanReserveTargetSlot for `target`, which is the stored target, and
    // granted.
    bool IsGrantedFor(const Instance* target) const;
    // Asks `target`'s manager for a place of `kind` from `point`. False when
    // no reservation can be made or the target and kind are the stored ones
    // (the current reservation is kept then). Otherwise the current one is
    // cancelled and the manager places the request; without `queueIfBusy`
    // its answer is returned, with it a request that could not be placed
    // waits in the manager's list (one entry per holder) and the
    // reservation becomes pending with the request's values.
    bool Reserve(Instance* target, int32_t kind, const qel::Vector3& point, bool queueIfBusy, bool fallback = false);
    // For a granted reservation: the angle (radians, 0 none) to turn about
    // the target from where the holder stands to stand `distance` beside
    // it on a free sector, the preferred side (`left`: growing yaw) first.
    float FindSideOffset(const Instance* target, float distance, bool left) const;
    // The target has a manager and the holder lies within `radius` of its
    // slot there.
    bool IsInSlot(float radius) const;
};
// The enemy's reservation as the movement states name it.
using TargetSlot = TargetSlotReservation;
inline constexpr float kTargetSlotReach = 31.605f;
// The target exists, the holder is a live enemy whose data has attack
// timing, and the target has a slot manager.
bool CanReserveTargetSlot(const TargetSlotReservation& reservation, const Instance* target);
// The same for the stored target.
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

// Where the holder of a granted reservation stands: its slot on the
// reservation's range around the target (the default attack band, bent and
// snapped as the reach test takes it). False without a target manager.
bool ReservedSlotPosition(const TargetSlotReservation& reservation, qel::Vector3& out);
