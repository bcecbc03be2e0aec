// The combat slots of a target's slot manager and the reservations enemies
// hold on them.
#include <algorithm>

#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/target_slot_manager.h"
#include "game/progress/difficulty.h"
#include "instance/record/instance.h"

namespace {

// The holder's combat-slot data says it uses slots.
bool UsesSlots(const Instance* holder) {
    if (ENEMY_GetData(holder) == nullptr) return false;
    const auto* data =
        ENEMY_FindComponentAs<EnemyCombatSlotComponent>(ENEMY_GetCurrentComponentSet(holder), kEnemySlotCombatSlots);
    return data != nullptr && data->usesSlots != 0;
}

CombatSlotManager* ManagerOf(const Instance* target) {
    TargetSlotManager* manager = GetTargetSlotManager(target);
    return manager != nullptr ? &manager->CombatSlots() : nullptr;
}

}  // namespace

// ---- the request ----

void CombatSlotRequest::Init(const EnemyAttackDef* attack, Instance* holderInstance, Instance* targetInstance,
                             int32_t classValue) {
    holder = qel::InstanceHandle{};
    target = qel::InstanceHandle{};
    key = attack;
    holder.Set(holderInstance);
    target.Set(targetInstance);
    value = classValue;
}

int32_t CombatSlotRequest::SlotClass() const { return key != nullptr ? key->slotClass : value; }

// ---- the reservation ----

CombatSlotReservation* ENEMY_GetCombatSlotReservation(const Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? &block->combat.slotRequest : nullptr;
}

bool CombatSlotReservation::CanUse(const Instance* targetInstance) const {
    if (!UsesSlots(holder.Get())) return false;
    return targetInstance != nullptr && GetTargetSlotManager(targetInstance) != nullptr;
}

// The component data is read anew on each call, so a holder whose current component set stops
// using slots reads as not granted, although state stays kGranted and the manager still counts the
// slot.
bool CombatSlotReservation::IsGranted() const { return UsesSlots(holder.Get()) && state == kGranted; }

bool CombatSlotReservation::IsHeldFor(const EnemyAttackDef* attack, const Instance* targetInstance) const {
    return key == attack && target.Get() == targetInstance && IsGranted();
}

// Tries the least disruptive way first: a slot already granted for the same attack and target
// stays as it is, its hold time not renewed; next a granted slot on the same target may change
// class; last, the old slot is given up and a new one requested. False can thus mean the enemy
// lost its slot and now waits.
bool CombatSlotReservation::Reserve(const EnemyAttackDef* attack, Instance* targetInstance, int32_t classValue) {
    if (!CanUse(targetInstance)) return false;
    if (key == attack && target.Get() == targetInstance && IsGranted()) return true;
    if (TrySwitch(attack, targetInstance, classValue)) return true;
    CombatSlotManager* manager = ManagerOf(targetInstance);
    if (manager == nullptr) return false;
    // Must come before the request: a grant overwrites target and slotClass, and without them the
    // old manager and its count could no longer be found. Reset leaves holder alone, so it can
    // still be read for the new request.
    Release();
    CombatSlotRequest request;
    request.Init(attack, holder.Get(), targetInstance, classValue);
    return manager->Request(*this, request);
}

bool CombatSlotReservation::TrySwitch(const EnemyAttackDef* attack, Instance* targetInstance, int32_t classValue) {
    if (!IsGranted() || target.Get() != targetInstance) return false;
    CombatSlotManager* manager = ManagerOf(targetInstance);
    if (manager == nullptr) return false;
    CombatSlotRequest request;
    request.Init(attack, holder.Get(), targetInstance, classValue);
    return manager->Transfer(*this, request);
}

void CombatSlotReservation::Release() {
    if (CombatSlotManager* manager = ManagerOf(target.Get())) manager->ReleaseSlot(*this, true);
}

void CombatSlotReservation::Take(const CombatSlotRequest& request) {
    key = request.key;
    holder = request.holder;
    target = request.target;
    value = request.value;
}

void CombatSlotReservation::SetPending(const CombatSlotRequest& request) {
    Release();
    Take(request);
    state = kPending;
}

void CombatSlotReservation::Grant(const CombatSlotRequest& request) {
    Take(request);
    state = kGranted;
    slotClass = request.SlotClass();
    const float hold = request.key != nullptr ? request.key->slotHoldTime : -1.0f;
    // A missing attack, a negative time and NaN (the one value unequal to itself) all give a hold
    // that does not run out. NaN must be caught here, since converting it to an integer below is
    // undefined.
    if (hold < 0.0f || !(hold == hold)) {
        holdUntil = GameTime{GameTime::kFractionMask, GameTime::kMaxWhole};
    } else {
        // A hold of 2.9 adds 2 units to the present time. As a float the bound 4294967295 rounds
        // up to 4294967296, so each smaller value still fits the 32-bit conversion.
        holdUntil = g_enemyTime;
        // Truncated to whole units; a hold past the clock's end saturates.
        holdUntil.Add(hold >= 4294967295.0f ? GameTime::kMaxWhole : static_cast<uint32_t>(hold));
    }
}

// Clears the grant but keeps key, holder, target and value: ReleaseSlot still needs the holder
// after this call to take it off the list.
void CombatSlotReservation::Reset() {
    state = kNone;
    attacking = 0;
    holdUntil = GameTime{};
    slotClass = -1;
}

// ---- the manager ----

void CombatSlotManager::SetOwner(Instance* owner) {
    Clear();
    m_owner = qel::InstanceHandle{};
    m_owner.Set(owner);
}

void CombatSlotManager::Clear() {
    m_exclusive = qel::InstanceHandle{};
    m_pending.clear();
    m_holders.clear();
    std::fill(std::begin(m_counts), std::end(m_counts), 0u);
    std::fill(std::begin(m_nextGrant), std::end(m_nextGrant), GameTime{});
}

uint32_t CombatSlotManager::Count(int32_t slotClass) const { return ValidClass(slotClass) ? m_counts[slotClass] : 0; }

namespace {

const CombatSlotLimit* FindSlotRow(int32_t slotClass) {
    int32_t count = 0;
    const CombatSlotLimit* rows = DifficultyTuning_GetEntries(count);
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].slotClass == slotClass) return &rows[i];
    return nullptr;
}

}  // namespace

int32_t CombatSlotManager::GetKindMaximum(int32_t slotClass) {
    const CombatSlotLimit* row = FindSlotRow(slotClass);
    return row != nullptr ? row->limit : -1;
}

uint32_t CombatSlotManager::Limit(int32_t slotClass) const {
    // Limits bind where the owner is a player and the manager is enabled; an owner that has gone
    // also lifts them. A missing row gives -1, which converts to 4294967295, whereas a limit of 0
    // admits nobody.
    const Instance* owner = m_owner.Get();
    if (owner == nullptr || (owner->flags & kInstanceFlagPlayer) == 0 || enabled == 0) return kNoLimit;
    // Unsigned: a negative limit (or none) admits everyone.
    return static_cast<uint32_t>(GetKindMaximum(slotClass));
}

float CombatSlotManager::GetKindCooldown(int32_t slotClass) const {
    const Instance* owner = m_owner.Get();
    if (owner == nullptr || (owner->flags & kInstanceFlagPlayer) == 0 || enabled == 0) return 0.0f;
    const CombatSlotLimit* row = FindSlotRow(slotClass);
    return row != nullptr && row->cooldown >= 0.0f ? row->cooldown : 0.0f;
}

// Grants at once or changes nothing. With a limit of 2 and two slots taken, 2 >= 2 refuses the
// third. On success the holder moves from the waiting list to the holders, and the class cooldown
// runs from the grant, not from the release.
bool CombatSlotManager::TryGrant(CombatSlotReservation& reservation, const CombatSlotRequest& request) {
    const int32_t slotClass = request.SlotClass();
    if (!ValidClass(slotClass)) return false;
    if (m_nextGrant[slotClass].IsAfterNow() || m_counts[slotClass] >= Limit(slotClass)) return false;
    ++m_counts[slotClass];
    reservation.Grant(request);
    RemovePending(request.holder.Get());
    if (request.holder.Get() != nullptr) m_holders.push_back(request.holder);
    // Whole units, as a hold is; a cooldown past the clock's end saturates.
    const float cooldown = GetKindCooldown(slotClass);
    GameTime::SetAndAdd(m_nextGrant[slotClass], g_enemyTime,
                        cooldown >= 4294967295.0f ? GameTime::kMaxWhole : static_cast<uint32_t>(cooldown));
    return true;
}

bool CombatSlotManager::Request(CombatSlotReservation& reservation, const CombatSlotRequest& request) {
    // While a live exclusive holder is set, others are turned away without joining the queue and
    // have to ask again. Otherwise a new request is tried at once, ahead of entries already
    // waiting; a repeated one that is refused goes to the end.
    const Instance* exclusive = m_exclusive.Get();
    if (exclusive != nullptr && exclusive != request.holder.Get()) return false;
    if (TryGrant(reservation, request)) return true;
    // One waiting entry per holder: asking again replaces the earlier one,
    // so a holder is never granted (and counted) twice.
    RemovePending(request.holder.Get());
    m_pending.push_back(request);
    reservation.SetPending(request);
    return false;
}

// Moves a granted slot to an equal or higher class; for a lower one Reserve has to release and
// request afresh. Within one class the counts stay put and the grant restarts the hold time. The
// class cooldown is neither checked nor started.
bool CombatSlotManager::Transfer(CombatSlotReservation& reservation, const CombatSlotRequest& request) {
    const int32_t from = reservation.slotClass;
    const int32_t to = request.SlotClass();
    if (from == -1 || to < from) return false;
    if (to != from) {
        // The new class is taken before the old is given back, so a full class leaves the present
        // slot untouched. Going from class 1 to 2 with counts 1 and 0, the counts become 0 and 1.
        if (!TryOccupy(to)) return false;
        if (ValidClass(from) && m_counts[from] > 0) --m_counts[from];
    }
    reservation.Grant(request);
    return true;
}

bool CombatSlotManager::TryOccupy(int32_t slotClass) {
    if (!ValidClass(slotClass) || m_counts[slotClass] >= Limit(slotClass)) return false;
    ++m_counts[slotClass];
    return true;
}

// Frees the slot without passing it to a waiting enemy, which is Update's work. The purges pass
// false for removeHolder because they erase by index themselves, and a removal here would shift
// the list under their loop.
void CombatSlotManager::ReleaseSlot(CombatSlotReservation& reservation, bool removeHolder) {
    if (reservation.state != CombatSlotReservation::kGranted) return;
    // The class must be read before Reset sets it to -1. The check for a count above 0 keeps the
    // unsigned count from wrapping.
    if (ValidClass(reservation.slotClass) && m_counts[reservation.slotClass] > 0) --m_counts[reservation.slotClass];
    reservation.Reset();
    if (removeHolder) RemoveHolder(reservation.holder.Get());
}

void CombatSlotManager::Update() {
    for (size_t i = 0; i < m_pending.size();) {
        // A copy, since TryGrant erases the queue entry and then still reads the request's holder;
        // a reference into m_pending would by then point at another entry or past the end.
        const CombatSlotRequest request = m_pending[i];
        CombatSlotReservation* reservation = ENEMY_GetCombatSlotReservation(request.holder.Get());
        // A holder gone, or no longer waiting on this manager, drops its entry.
        if (reservation == nullptr || reservation->state != CombatSlotReservation::kPending ||
            ManagerOf(reservation->target.Get()) != this) {
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (TryGrant(*reservation, request)) continue;   // its entry was removed
        ++i;
    }
}

// Drops entries that no longer stand for an engaged enemy: gone, dying, released, or waiting on
// another target. A live granted holder stays whatever its hold time; PurgeReservations judges
// that.
void CombatSlotManager::PurgeEngaged() {
    const Instance* owner = m_owner.Get();
    for (size_t i = 0; i < m_holders.size();) {
        const Instance* holder = m_holders[i].Get();
        CombatSlotReservation* reservation = ENEMY_GetCombatSlotReservation(holder);
        bool keep = holder != nullptr && reservation != nullptr;
        if (keep && (holder->flags & kInstanceFlagDying) != 0) {
            // A dying holder's slot is counted back, or the class would
            // admit one attacker fewer for the rest of the level.
            ReleaseSlot(*reservation, false);
            keep = false;
        } else if (keep && reservation->state == CombatSlotReservation::kNone) {
            reservation->Reset();
            keep = false;
        } else if (keep && reservation->state == CombatSlotReservation::kPending) {
            keep = reservation->target.Get() == owner;
        }
        if (keep) {
            ++i;
            continue;
        }
        m_holders.erase(m_holders.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Releases granted holders whose hold time has run out or whose class lies below the first
// holder's, and tells whether one that stays has a higher class. With classes 2, 1, 3 and time
// left on all, the 1 is released, the 3 stays and the answer is true.
bool CombatSlotManager::PurgeReservations() {
    if (m_holders.empty()) return false;
    // The first holder's class is read once: releasing the first holder
    // does not move the bar for the ones after it.
    const CombatSlotReservation* first = ENEMY_GetCombatSlotReservation(m_holders.front().Get());
    const int32_t firstClass = first != nullptr ? first->slotClass : -1;
    bool aboveFirst = false;
    for (size_t i = 0; i < m_holders.size();) {
        CombatSlotReservation* reservation = ENEMY_GetCombatSlotReservation(m_holders[i].Get());
        // Holders without a granted reservation are the engaged purge's.
        if (reservation == nullptr || reservation->state != CombatSlotReservation::kGranted) {
            ++i;
            continue;
        }
        if (!reservation->holdUntil.IsAfterNow() || reservation->slotClass < firstClass) {
            ReleaseSlot(*reservation, false);
            m_holders.erase(m_holders.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (firstClass < reservation->slotClass) aboveFirst = true;
        ++i;
    }
    return aboveFirst;
}

void CombatSlotManager::RemoveHolder(const Instance* holder) {
    for (size_t i = 0; i < m_holders.size(); ++i) {
        if (m_holders[i].Get() != holder) continue;
        m_holders.erase(m_holders.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void CombatSlotManager::RemovePending(const Instance* holder) {
    // Without this, null would match each entry whose holder no longer resolves and erase them
    // all.
    if (holder == nullptr) return;
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [holder](const CombatSlotRequest& r) { return r.holder.Get() == holder; }),
                    m_pending.end());
}
