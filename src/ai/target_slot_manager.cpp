/*
 * Keeps the reservations that enemies hold on places around a target in step on both sides: the
 * target's manager, with its grid of sectors and its lists, and the reservation inside each
 * attacker's combat record. Reservations move through state 0 (none), 1 (waiting) and 2 (granted).
 * Giving a place up starts at Cancel, which finds the target's manager through
 * GetTargetSlotManager and lets Release clear the grid before the reservation is reset. Rebinding
 * a manager with SetOwner works from the other side and resets the reservations of the attackers
 * it lists.
 */
#include "ai/target_slot_manager.h"

#include "ai/attach_point.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ai/enemy_combat.h"
#include "ai/enemy_data_block.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"

namespace {

TargetSlotManagerLookup g_targetSlotLookup = nullptr;

}  // namespace

TargetSlotManager::TargetSlotManager() { SetOwner(nullptr); }

void TargetSlotManager::SetOwner(Instance* owner) {
    // Runs before the owner changes, so that attackers listed under the old owner lose their
    // reservations instead of carrying them over to the new one.
    ClearHolderReservations();
    m_owner = qel::InstanceHandle{};
    m_owner.Set(owner);
    m_attachPoint = AttachPoint(owner);
    const EnemyDataBlock* block = ENEMY_GetData(owner);
    // Points into the owner's data block rather than copying it, so it is only good while that
    // block lives; an owner without enemy data gets null.
    m_navLayer = block != nullptr ? &block->navLayer : nullptr;
    ResetReservations(owner);
    m_combatSlots.SetOwner(owner);
    std::memset(m_timers, 0, sizeof m_timers);
    m_counters[0] = m_counters[1] = 0;
}

void TargetSlotManager::InitForPlayer(Instance* player, const void* engagementTuning) {
    SetOwner(player);
    m_heldObject = qel::InstanceHandle{};
    // Has to follow SetOwner, which rebuilds the attach point from the player and would overwrite
    // areas cleared earlier.
    for (AreaHandle& area : m_attachPoint.areas) area = AreaHandle{};
    m_attachPoint.selectedArea = 0;
    std::memset(m_timers, 0, sizeof m_timers);
    m_candidates[0] = m_candidates[1] = nullptr;
    m_candidateCount = 0;
    m_current = nullptr;
    ResetReservations(player);
    // Only the pointer is kept, so the tuning data must outlive its use through this manager.
    m_engagementTuning = engagementTuning;
}

void TargetSlotManager::ClearHolderReservations() {
    for (const qel::InstanceHandle& handle : m_holders) {
        EnemyCombat* combat = EnemyCombat::Of(handle.Get());
        if (combat == nullptr) continue;
        TargetSlotReservation& r = combat->reservation;
        // Only the loss of a granted place counts as a change; a reservation in another state
        // keeps its changed byte as it was.
        if (r.state == 2) r.changed = 1;
        r.target = qel::InstanceHandle{};
        r.state = 0;
        r.point = qel::Vector3();
        r.flag = 0;
        r.result = 3;
    }
    // The whole grid is wiped at once, so no holder's sector range has to be walked as Release
    // does.
    for (SlotRecord& slot : m_slots) slot = SlotRecord{};
    m_holders.clear();
    m_holders.shrink_to_fit();
    for (const TargetSlotRequest& request : m_pending) {
        EnemyCombat* combat = EnemyCombat::Of(request.holder.Get());
        // A holder may have moved on since it queued: its reservation is reset only while it still
        // waits, and on the same target. One granted elsewhere in the meantime keeps its place.
        if (combat != nullptr && combat->reservation.state == 1 &&
            combat->reservation.target.Get() == request.target.Get())
            combat->reservation.Reset();
    }
    m_pending.clear();
    m_pending.shrink_to_fit();
}

void TargetSlotManager::ResetReservations(Instance* owner) {
    m_requestOwner = qel::InstanceHandle{};
    m_requestOwner.Set(owner);
    for (int32_t& counter : m_requestCounters) counter = 0;
    for (const qel::InstanceHandle& handle : m_requests)
        if (EnemyCombat* combat = EnemyCombat::Of(handle.Get())) combat->slotRequest.Reset();
    m_requests.clear();
    m_requests.shrink_to_fit();
}

void TargetSlotManager::Destroy() {
    SetOwner(nullptr);
    ResetReservations(nullptr);
    m_holders.clear();
    m_holders.shrink_to_fit();
    for (SlotRecord& slot : m_slots) slot = SlotRecord{};
}

void TargetSlotManager::AddHolder(Instance* holder) {
    qel::InstanceHandle handle;
    // An instance the handle cannot be set to is not listed. Duplicates are not filtered, and
    // Release erases one entry per call, so a holder added twice would stay listed after one
    // release.
    if (handle.Set(holder) != nullptr) m_holders.push_back(handle);
}

void TargetSlotManager::ListRequest(Instance* holder) {
    qel::InstanceHandle handle;
    if (handle.Set(holder) != nullptr) m_requests.push_back(handle);
}

void TargetSlotManager::Release(TargetSlotReservation& reservation) {
    const SlotSectorRange& range = reservation.sectorRange;
    // The mask picks the kind bits to clear, while the holder handles are walked by count from the
    // first sector.
    const uint32_t mask = RingSectorMask(range);
    // Exactly the range's sectors: first to last, or for a range that wraps
    // past 31, 32 - SectorGap sectors from the first.
    const int32_t count = range.hi >= range.lo ? SectorGap(range) : kSlotSectors - SectorGap(range);
    // Clamps the rings to the grid's 0 to 2; a range whose first ring lies past its last clears no
    // sector.
    const int32_t firstRing = std::max(range.distanceClass, 0);
    const int32_t lastRing = std::min(range.lastRing, kRings - 1);
    // The reservation does not say which layer it was marked on, so the same sectors are cleared
    // on all eight.
    for (SlotRecord& layer : m_slots) {
        for (int32_t ring = firstRing; ring <= lastRing; ++ring) {
            for (int32_t s = 0; s < kSlotSectors; ++s)
                if (mask & (1u << s)) layer.kinds[ring][s] = 0;
            for (int32_t i = 0; i < count && i < kSlotSectors; ++i)
                layer.holders[ring][((range.lo + i) % kSlotSectors + kSlotSectors) % kSlotSectors] = qel::InstanceHandle{};
        }
    }
    const Instance* holder = reservation.holder.Get();
    for (size_t i = 0; i < m_holders.size(); ++i) {
        if (m_holders[i].Get() != holder) continue;
        m_holders.erase(m_holders.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    reservation.Reset();
    ++m_releases;
}

void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup) { g_targetSlotLookup = lookup; }

TargetSlotManager* GetTargetSlotManager(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    // An enemy's answer is final: when its record has no manager the result is null and the lookup
    // is not asked.
    if (const EnemyCombat* combat = EnemyCombat::Of(instance)) return combat->slotManager;
    return g_targetSlotLookup != nullptr ? g_targetSlotLookup(instance) : nullptr;
}

void TargetSlotReservation::Reset() {
    // Must be tested before state is cleared below. The holder is left in place, so the same enemy
    // can reserve again.
    if (state == 2) changed = 1;
    kind = 0;
    target = qel::InstanceHandle{};
    sectorRange = SlotSectorRange{};
    point = qel::Vector3();
    state = 0;
    flag = 0;
    result = 3;
}

void TargetSlotReservation::Cancel() {
    if (state == 2) {
        // Without attack timing, or with kind 0, a granted reservation stays granted.
        if (ENEMY_GetAttackTiming(holder.Get()) == nullptr || kind == 0) return;
        // Release resets the reservation itself after clearing the grid; when the target has no
        // manager there is no grid to clear and a plain reset is enough.
        if (TargetSlotManager* manager = GetTargetSlotManager(target.Get())) manager->Release(*this);
        else Reset();
        return;
    }
    if (state == 1) Reset();
}

void TargetSlotReservation::Grant(const TargetSlotRequest& request, const SlotSectorRange& range,
                                  int32_t grantedKind) {
    // Compared before Cancel, which wipes the target and range and sets changed. Granting the same
    // range on the same target again thus keeps the earlier changed byte, while any other grant
    // sets it to 1.
    const bool same = state == 2 && target.Get() == request.target.Get() && sectorRange.lo == range.lo &&
                      sectorRange.hi == range.hi && sectorRange.distanceClass == range.distanceClass &&
                      sectorRange.lastRing == range.lastRing;
    const uint8_t wasChanged = changed;
    result = 0;
    Cancel();
    static_cast<TargetSlotRequest&>(*this) = request;
    // Written after the request is copied in, so the granted kind and range stand whatever the
    // request carried.
    kind = grantedKind;
    sectorRange = range;
    state = 2;
    changed = same ? wasChanged : 1;
}

bool CanReserveTargetSlot(const TargetSlotReservation& reservation, const Instance* target) {
    if (target == nullptr) return false;
    const Instance* holder = reservation.holder.Get();
    if (holder == nullptr || (INSTANCE_GetObjectClassFlags(holder) & kObjectClassEnemy) == 0) return false;
    if (ENEMY_GetData(holder) == nullptr || (holder->flags & kInstanceFlagDying) != 0) return false;
    if (ENEMY_GetAttackTiming(holder) == nullptr) return false;
    // IsInReach relies on this last test when it uses the target's manager without a null check.
    return GetTargetSlotManager(target) != nullptr;
}

bool CanReserveTargetSlot(const TargetSlotReservation& reservation) {
    return CanReserveTargetSlot(reservation, reservation.target.Get());
}

bool TargetSlotReservation::IsInReach() const {
    if (CanReserveTargetSlot(*this) && GetTargetSlotManager(target.Get())->IsAttackerInRange(*this, kTargetSlotReach))
        return true;
    // Out of range, or unable to reserve, the answer is still true while the reservation waits, is
    // granted or has its flag set.
    return flag != 0 || state != 0;
}
