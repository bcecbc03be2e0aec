#include "ai/target_slot_manager.h"

#include "ai/attach_point.h"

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
    ClearHolderReservations();
    m_owner = qel::InstanceHandle{};
    m_owner.Set(owner);
    m_attachPoint = AttachPoint(owner);
    const EnemyDataBlock* block = ENEMY_GetData(owner);
    m_navLayer = block != nullptr ? &block->navLayer : nullptr;
    ResetReservations(owner);
    m_combatSlots.SetOwner(owner);
    std::memset(m_timers, 0, sizeof m_timers);
    m_counters[0] = m_counters[1] = 0;
}

void TargetSlotManager::ClearHolderReservations() {
    for (const qel::InstanceHandle& handle : m_holders) {
        EnemyCombat* combat = EnemyCombat::Of(handle.Get());
        if (combat == nullptr) continue;
        TargetSlotReservation& r = combat->reservation;
        r.target = qel::InstanceHandle{};
        r.state = 0;
        r.point = qel::Vector3();
        r.flag = 0;
        r.countWord = 3;
    }
    for (SlotRecord& slot : m_slots) slot = SlotRecord{};
    m_holders.clear();
    m_holders.shrink_to_fit();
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
    if (handle.Set(holder) != nullptr) m_holders.push_back(handle);
}

void TargetSlotManager::ListRequest(Instance* holder) {
    qel::InstanceHandle handle;
    if (handle.Set(holder) != nullptr) m_requests.push_back(handle);
}

void TargetSlotManager::Release(TargetSlotReservation& reservation) {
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

TargetSlotManager* TargetSlotManager_Of(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (const EnemyCombat* combat = EnemyCombat::Of(instance)) return combat->slotManager;
    return g_targetSlotLookup != nullptr ? g_targetSlotLookup(instance) : nullptr;
}

void TargetSlotReservation::Reset() {
    kind = 0;
    target = qel::InstanceHandle{};
    range = SlotSectorRange{};
    point = qel::Vector3();
    state = 0;
    flag = 0;
    countWord = 3;
}

void TargetSlotReservation::Cancel() {
    if (state == 2) {
        if (holder.Get() == nullptr || kind == 0) return;
        if (TargetSlotManager* manager = TargetSlotManager_Of(target.Get())) manager->Release(*this);
        else Reset();
        return;
    }
    if (state == 1) Reset();
}

void TargetSlotReservation::Grant(const TargetSlotReservation& request, const SlotSectorRange& sectorRange,
                                  int32_t grantedKind) {
    countWord = 0;
    Cancel();
    holder = request.holder;
    target = request.target;
    point = request.point;
    kind = grantedKind;
    range = sectorRange;
    state = 2;
}

bool CanReserveTargetSlot(const TargetSlotReservation& reservation) {
    const Instance* holder = reservation.holder.Get();
    if (holder == nullptr || holder->familyData == nullptr) return false;
    if ((INSTANCE_GetObjectClassFlags(holder) & kObjectClassEnemy) == 0) return false;
    return TargetSlotManager_Of(reservation.target.Get()) != nullptr;
}

bool TargetSlotReservation::IsInReach() const {
    if (CanReserveTargetSlot(*this) && TargetSlotManager_Of(target.Get())->IsAttackerInRange(*this, kTargetSlotReach))
        return true;
    return flag != 0 || state != 0;
}
