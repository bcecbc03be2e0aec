// The melee reservations around a target: which attackers hold which slot.
// Least form: the owner and an empty table; the per-frame update does
// nothing until attackers reserve slots, and a release only clears the
// reservation it is handed.
#pragma once
#include <cstdint>

#include "ai/attach_point.h"

struct Instance;

class TargetSlotManager {
public:
    explicit TargetSlotManager(Instance* owner) : m_owner(owner), m_attachPoint(owner) {}
    void Update() {}
    Instance* Owner() const { return m_owner; }
    // The slots around the owner the reservations are placed on.
    const AttachPoint& GetAttachPoint() const { return m_attachPoint; }
    // Whether the reservation's holder may attack from where it stands
    // (AttackTargetInRange on the owner's slots).
    bool IsAttackerInRange(const TargetSlotReservation& reservation, float reach) const {
        return AttackTargetInRange(m_attachPoint, reservation, reach);
    }
    // A granted reservation lets its slot go: reset as a pending one is.
    void Release(TargetSlotReservation& reservation);
    int32_t Releases() const { return m_releases; }

private:
    Instance* m_owner;
    AttachPoint m_attachPoint;
    int32_t m_releases = 0;
};

// Which manager keeps the slots around an instance. The game installs the
// lookup (players keep their own manager); without one no instance has a
// manager.
using TargetSlotManagerLookup = TargetSlotManager* (*)(const Instance* instance);
void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup);
TargetSlotManager* TargetSlotManager_Of(const Instance* instance);
