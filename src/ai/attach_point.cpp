/*
 * Turns a sector range and slot number around a target into a world position, and judges from that
 * position whether the reservation's holder may attack. The owner's rotation and the selected
 * area's normal make a frame, and the frame yields a facing and a turning axis. The facing is
 * turned to the range's middle, lengthened to the slot's distance, then optionally bent and
 * snapped with the slot tables. Yaw around the target goes through the same frame and facing, so a
 * change to either moves slot positions and sector tests together.
 */
#include "ai/attach_point.h"

#include <cmath>

#include "ai/enemy_combat.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_services.h"
#include "ai/target_slot_manager.h"
#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/util/stubs.h"
#include "instance/messages/instance_query.h"
#include "instance/record/family_data.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"

namespace {

constexpr float kSectorAngle = 0.19634955f;   // 2*pi / 32
constexpr float kTilt45 = 0.78539819f;

// With 64 entries and 8 slots there are 8 octants, so the highest index let through is 7 * 8 + 7 =
// 63. A slot of -1, used for a holder without a slot number, fails here.
bool SlotInTable(int32_t octant, int32_t slot) {
    return octant >= 0 && octant < kSlotTableSize / kSlotsPerOctant && slot >= 0 && slot < kSlotsPerOctant;
}

const Instance* OwnerOf(const AttachPoint& point) { return point.owner.Get(); }

qel::Vector3 OwnerPosition(const AttachPoint& point) {
    const Instance* owner = OwnerOf(point);
    return owner != nullptr ? owner->position : qel::Vector3();
}

}  // namespace

AttachPoint::AttachPoint(Instance* ownerInstance) {
    owner.Set(ownerInstance);
    const qel::Vector3 where = ownerInstance != nullptr ? ownerInstance->position : qel::Vector3();
    for (int32_t k = 0; k < kSlotTableSize; ++k) {
        slotDirections[k] = qel::kWorldUp;
        slotPoints[k] = where;
    }
}

void AttachPoint::ComputeWorldMatrix(qel::Matrix4& out) const {
    const Instance* ownerInstance = OwnerOf(*this);
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, ownerInstance != nullptr ? ownerInstance->rotation : qel::Vector3());
    AreaHandle area;
    // A selection outside the handle array leaves the local handle empty, so the frame stays the
    // owner's plain rotation.
    if (ownerInstance != nullptr && selectedArea >= 0 && selectedArea < kAttachAreaHandles) area = areas[selectedArea];
    if (area.IsValid()) {
        qel::Vector3 up, normal;
        qel::Matrix4TransformVectorCopy(up, m, qel::kWorldUp);
        area.GetNormal(normal);
        normal.w = 0.0f;
        qel::Quat q;
        // Both vectors are in world space: the owner's up as its rotation carries it, and the
        // ground normal. The turn between them is therefore combined with the owner's rotation and
        // does not replace it.
        qel::QuatFromTwoVectors(q, up, normal);
        qel::Matrix4 r;
        qel::Matrix4FromQuat(r, q);
        qel::Matrix4Multiply3x3(m, r, m);
    }
    out = m;
}

void AttachPoint::GetFacing(const qel::Matrix4& m, qel::Vector3& facing, qel::Vector3* axis) {
    qel::Vector3 z;
    qel::Matrix4TransformVector(z, m, qel::kWorldUp);
    // The cross product below shrinks to nothing as the owner nears upright and would leave no
    // direction to normalize, hence the fixed facing on the other branch.
    if (qel::Vector3IsTiltedFromUp(z, kTilt45, false)) {
        if (axis) *axis = z;
        qel::Vector3Cross(facing, z, qel::kWorldUp);
        qel::Vector3Normalize(facing);
    } else {
        if (axis) *axis = qel::kWorldUp;
        facing = qel::kWorldForward;
    }
}

float AttachPoint::GetRelativeYaw(const Instance* instance) const {
    qel::Matrix4 m;
    ComputeWorldMatrix(m);
    qel::Vector3 facing;
    GetFacing(m, facing, nullptr);
    const qel::Vector3 target = instance != nullptr ? instance->position : qel::Vector3();
    // A null instance is measured as if it stood at the origin. The wrap keeps the yaw
    // non-negative and under one turn, which the sector conversion in AttackTargetInRange depends
    // on.
    return qel::AngleWrapTwoPi(qel::Vector3ToYaw(facing) + qel::Vector3YawFromTo(OwnerPosition(*this), target));
}

void AttachPoint::ComputeSlotPosition(qel::Vector3& out, const SlotSectorRange& range, int32_t slot, float extra,
                                      bool bend, bool snap) const {
    qel::Matrix4 m;
    ComputeWorldMatrix(m);
    qel::Vector3 f, n;
    GetFacing(m, f, &n);
    qel::Quat turn;
    qel::QuatFromAxisAngle(turn, n, SlotSectorMidAngle(range));
    qel::QuatRotateVector(turn, f, f);
    qel::Vector3Normalize(f);

    // Stays zero when the owner is gone or does not answer the query; the slot is then measured
    // from the owner's position alone.
    float radius = 0.0f;
    Instance* ownerInstance = owner.Get();
    float record[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // answered with four floats (a burn position vector)
    if (ownerInstance != nullptr &&
        INSTANCE_QueryWithData(ownerInstance, kQueryAttachRadius, reinterpret_cast<uintptr_t>(record)) != 0)
        radius = record[1];

    // A distance class outside the table places the slot at no class distance.
    const bool classKnown = range.distanceClass >= 0 && range.distanceClass < 4;
    const float classDistance = classKnown ? kSlotDistanceClass[range.distanceClass] : 0.0f;
    // The facing has unit length here, so the sum is the distance from the owner: class 1 with
    // radius 100 and extra 632.1 gives 948.15 + 100 + 632.1 = 1680.25.
    f = f * (classDistance + radius + extra);

    const int32_t midpoint = SlotSectorMidpoint(range);
    // Four sectors share an octant: midpoint 13 falls in octant 3, and with slot 2 the table index
    // is 3 * 8 + 2 = 26.
    const int32_t octant = midpoint / 4;
    const bool inTable = SlotInTable(octant, slot);
    if (bend && inTable) {
        qel::Quat q;
        // The rotation that carries the sector axis onto the slot's stored normal tilts the offset
        // along the slot's plane without changing its length.
        qel::QuatFromTwoVectors(q, n, slotDirections[octant * kSlotsPerOctant + slot]);
        qel::QuatRotateVector(q, f, f);
    }
    const qel::Vector3 p = OwnerPosition(*this) + f;
    if (snap && inTable)
        SnapToSlotPlane(out, midpoint, slot, p);
    else
        out = p;
}

void AttachPoint::SnapToSlotPlane(qel::Vector3& out, int32_t sector, int32_t slot, const qel::Vector3& point) const {
    if (sector < 0 || sector >= kSlotSectors || !SlotInTable(sector / 4, slot)) {
        out = point;
        return;
    }
    const int32_t k = (sector / 4) * kSlotsPerOctant + slot;
    const qel::Vector3& a = slotDirections[k];
    const qel::Vector3 reach = a * kSlotPlaneReach;
    qel::Vector3 hit = point;
    // The segment runs to both sides of the point, so a plane above or below it is found. The last
    // argument is the plane's constant, the normal dotted with the stored point.
    if (SegmentPlaneIntersection(hit, point + reach, point - reach, a, qel::Vector3Dot(a, slotPoints[k])))
        out = hit;
    else
        out = point;
}

float SlotSectorMidAngle(const SlotSectorRange& range) {
    float a = (static_cast<float>(range.lo) * kSectorAngle + static_cast<float>(range.hi) * kSectorAngle) * 0.5f;
    // The plain average of a wrapping range lies on the opposite side of the circle, so half a
    // turn is added: 30..1 averages 15.5 sectors, and 16 more give 31.5, between 31 and 0.
    if (range.lo > range.hi) a = static_cast<float>(std::fmod(a + qel::kPi, qel::kTwoPi));
    return a;
}

int32_t SlotSectorMidpoint(const SlotSectorRange& range) {
    if (range.lo <= range.hi) return (range.lo + range.hi) / 2;
    // Adding 32 before halving carries the high end past the wrap: 30..4 gives (34 + 32) / 2 = 33,
    // which is sector 1.
    return ((range.lo + range.hi + 32) / 2) % 32;
}

bool SlotSectorContains(const SlotSectorRange& range, int32_t sector) {
    if (range.lo <= range.hi) return range.lo <= sector && sector <= range.hi;
    // A wrapping range is two pieces, so either test is enough: in 30..2, sector 31 passes the
    // first and sector 1 the second.
    return sector >= range.lo || sector <= range.hi;
}

const AttackRangePayload* NodeChain_FirstRangePayload(const FamilyChainNode* node) {
    if (node == nullptr) {
        QEL_DPRINTF(g_dcInstance, "NodeChain_FirstRangePayload: no chain\n");
        return nullptr;
    }
    return static_cast<const AttackRangePayload*>(qel::NodeChain_FirstPayload(node));
}

namespace {
// An enemy's family data is its enemy data block, not a FamilyData: it has
// neither a chain nor an attack slot to read.
const FamilyData* FamilyDataOf(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr) return nullptr;
    if ((INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0) return nullptr;
    return static_cast<const FamilyData*>(instance->familyData);
}

const FamilyChainNode* ChainHead(const Instance* instance) {
    const FamilyData* family = FamilyDataOf(instance);
    return family != nullptr ? &family->chain : nullptr;
}
}  // namespace

float INSTANCE_GetChainRangeMidpoint(const Instance* instance) {
    const AttackRangePayload* payload = NodeChain_FirstRangePayload(ChainHead(instance));
    if (payload == nullptr) return kDefaultAttackRangeMidpoint;
    return (payload->rangeMin + payload->rangeMax) * 0.5f;
}

bool AttackTargetInRange(const AttachPoint& attachPoint, const TargetSlotReservation& reservation, float reach) {
    const Instance* holder = reservation.holder.Get();
    if (holder == nullptr) return false;
    // An enemy's slot number is its entry in its target's slot tables; any
    // other holder's is its family data's. Without one the position is
    // taken unbent.
    const FamilyData* family = FamilyDataOf(holder);
    const EnemyCombat* combat = EnemyCombat::Of(holder);
    const int32_t slot = family != nullptr ? family->attackSlot : combat != nullptr ? combat->slotRequest.slotClass : -1;
    // An enemy has no family chain to carry an attack range: it stands in
    // the default band.
    const float extra = combat != nullptr ? kDefaultAttackRangeMidpoint : INSTANCE_GetChainRangeMidpoint(holder);
    qel::Vector3 p;
    attachPoint.ComputeSlotPosition(p, reservation.sectorRange, slot, extra, true, true);
    if (!ENEMY_IsPointOutOfReach(holder, holder->position, p, reach)) return true;

    float minSq = kDefaultAttackRangeMinSq, maxSq = kDefaultAttackRangeMaxSq;
    // A holder with combat data skips the chain lookup, which would report a missing chain for an
    // enemy, and keeps the default limits.
    if (const AttackRangePayload* payload = combat != nullptr ? nullptr : NodeChain_FirstRangePayload(ChainHead(holder))) {
        minSq = payload->rangeMin * payload->rangeMin;
        maxSq = payload->rangeMax * payload->rangeMax;
    }
    // The band is measured from the slot position, not from the target, and in squares to match
    // the limits.
    const float d2 = qel::Vector3LengthSquared(p - holder->position);
    if (d2 < minSq || d2 > maxSq) return false;

    // A yaw of 1.6 gives 1.6 * 32 / 6.2831855 = 8.15, which truncates to sector 8.
    const int32_t sector = static_cast<int32_t>(attachPoint.GetRelativeYaw(holder) * 32.0f / 6.2831855f);
    if (!SlotSectorContains(reservation.sectorRange, sector)) return false;

    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, holder->rotation);
    qel::Vector3 up;
    qel::Matrix4TransformVectorCopy(up, m, qel::kWorldUp);
    // An enemy's object data is its own record: its limit is its attack
    // timing's.
    float heightLimit = 0.0f;
    if (combat != nullptr) {
        const EnemyAttackTiming* timing = ENEMY_GetAttackTiming(holder);
        heightLimit = timing != nullptr ? timing->heightLimit : 0.0f;
    } else if (holder->objectData != nullptr) {
        heightLimit = static_cast<const ObjectData*>(holder->objectData)->attackHeightLimit;
    }
    // Height is taken along the holder's own up axis, so a holder below its slot gives a negative
    // value. When no limit was found it is zero, and the holder must be level with the slot or
    // lower.
    return qel::Vector3Dot(holder->position - p, up) <= heightLimit;
}

bool ReservedSlotPosition(const TargetSlotReservation& reservation, qel::Vector3& out) {
    const TargetSlotManager* manager = GetTargetSlotManager(reservation.target.Get());
    const Instance* holder = reservation.holder.Get();
    if (manager == nullptr || holder == nullptr) return false;
    const FamilyData* family = FamilyDataOf(holder);
    const EnemyCombat* combat = EnemyCombat::Of(holder);
    const int32_t slot = family != nullptr ? family->attackSlot : combat != nullptr ? combat->slotRequest.slotClass : -1;
    // The default midpoint is used even when the holder's chain has its own range, so this place
    // can differ from the one AttackTargetInRange tests. On failure `out` is left as it was.
    manager->GetAttachPoint().ComputeSlotPosition(out, reservation.sectorRange, slot, kDefaultAttackRangeMidpoint,
                                                  true, true);
    return true;
}
