#include "ai/target_slot_manager.h"

#include "ai/attach_point.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"

namespace {

TargetSlotManagerLookup g_targetSlotLookup = nullptr;

}  // namespace

void TargetSlotManager::Release(TargetSlotReservation& reservation) {
    reservation.Reset();
    ++m_releases;
}

void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup) { g_targetSlotLookup = lookup; }

TargetSlotManager* TargetSlotManager_Of(const Instance* instance) {
    return instance != nullptr && g_targetSlotLookup != nullptr ? g_targetSlotLookup(instance) : nullptr;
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
