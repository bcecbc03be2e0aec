// The melee reservations around a target: which attackers hold which slot.
// A player keeps one (built with the player); an enemy keeps one in its
// combat record when its data offers target slots. This side creates, binds,
// resets and destroys the manager; the granting rules belong to the
// behaviours and states, and the periodic work is the player side's: a
// least form that does nothing until attackers reserve slots. Main thread
// only.
#pragma once
#include <cstdint>
#include <vector>

#include "ai/attach_point.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct EnemyNavLayer;

// An attacker's entry in the slot tables of its target's manager.
struct EnemySlotRequest {
    void* pointer = nullptr;
    qel::InstanceHandle holder;
    qel::InstanceHandle target;
    float value = 0.0f;
    uint8_t flag = 0;
    int32_t words[2] = {0, 0};
    int32_t slotIndex = -1;   // -1: none
    // Words and flag cleared, no slot.
    void Reset() {
        flag = 0;
        words[0] = words[1] = 0;
        slotIndex = -1;
    }
};

// The occupancy of the target's combat slot classes. Least form: it keeps no
// counts yet; a release resets the request.
class CombatSlotManager {
public:
    void ReleaseSlot(EnemySlotRequest& request) {
        request.Reset();
        ++m_released;
    }
    int32_t Released() const { return m_released; }

private:
    int32_t m_released = 0;
};

class TargetSlotManager {
public:
    static constexpr int32_t kSlots = 8;
    struct SlotRecord {
        qel::InstanceHandle holder;
        int32_t words[2] = {0, 0};
    };
    // Everything cleared, then bound to no owner.
    TargetSlotManager();
    // Bound to `owner` (a player's manager).
    explicit TargetSlotManager(Instance* owner) : TargetSlotManager() { SetOwner(owner); }
    ~TargetSlotManager() { Destroy(); }
    TargetSlotManager(const TargetSlotManager&) = delete;
    TargetSlotManager& operator=(const TargetSlotManager&) = delete;

    // The periodic work (least form: nothing).
    void Update() {}
    Instance* Owner() const { return m_owner.Get(); }
    // Every holder's reservation cleared and the holder list freed; the owner
    // set, with an enemy owner's navigation layer; the reservation list
    // reset to this manager; timers and counters cleared.
    void SetOwner(Instance* owner);
    // Every holder that is a live enemy loses the target, state and point of
    // its reservation (its last byte cleared, the word after the point 3);
    // the slot tables cleared; the holder list freed.
    void ClearHolderReservations();
    // The list's owner set and its counters cleared; every listed holder
    // still alive has its slot request reset; the list freed.
    void ResetReservations(Instance* owner);
    // SetOwner(null), the reservation list reset, both lists and the slots
    // freed.
    void Destroy();

    // Holders with a granted reservation through this manager, and the
    // holders whose slot requests it lists.
    void AddHolder(Instance* holder);
    void ListRequest(Instance* holder);
    int32_t HolderCount() const { return static_cast<int32_t>(m_holders.size()); }
    int32_t RequestCount() const { return static_cast<int32_t>(m_requests.size()); }

    // The slots around the owner the reservations are placed on.
    const AttachPoint& GetAttachPoint() const { return m_attachPoint; }
    // Whether the reservation's holder may attack from where it stands
    // (AttackTargetInRange on the owner's slots).
    bool IsAttackerInRange(const TargetSlotReservation& reservation, float reach) const {
        return AttackTargetInRange(m_attachPoint, reservation, reach);
    }
    // A granted reservation lets its slot go: reset as a pending one is, its
    // holder off the holder list.
    void Release(TargetSlotReservation& reservation);
    int32_t Releases() const { return m_releases; }
    CombatSlotManager& CombatSlots() { return m_combatSlots; }
    const EnemyNavLayer* NavLayer() const { return m_navLayer; }

private:
    qel::InstanceHandle m_owner;
    AttachPoint m_attachPoint;
    SlotRecord m_slots[kSlots];
    uint8_t m_timers[32] = {};
    int32_t m_counters[2] = {0, 0};
    std::vector<qel::InstanceHandle> m_holders;
    std::vector<qel::InstanceHandle> m_requests;
    qel::InstanceHandle m_requestOwner;
    int32_t m_requestCounters[9] = {};
    const EnemyNavLayer* m_navLayer = nullptr;
    CombatSlotManager m_combatSlots;
    int32_t m_releases = 0;
};

// Which manager keeps the slots around an instance: an enemy's in its combat
// record; otherwise through the installed lookup (players keep their own
// manager); without one no other instance has a manager.
using TargetSlotManagerLookup = TargetSlotManager* (*)(const Instance* instance);
void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup);
TargetSlotManager* TargetSlotManager_Of(const Instance* instance);
