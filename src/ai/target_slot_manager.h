// The melee reservations around a target: which attackers hold which slot.
// Least form: the owner and an empty table; the per-frame update does
// nothing until attackers reserve slots, and a release only clears the
// reservation it is handed.
#pragma once
#include <cstdint>

struct Instance;
struct TargetSlotReservation;

class TargetSlotManager {
public:
    explicit TargetSlotManager(Instance* owner) : m_owner(owner) {}
    void Update() {}
    Instance* Owner() const { return m_owner; }
    // A granted reservation lets its slot go: no target, state 0.
    void Release(TargetSlotReservation& reservation);
    int32_t Releases() const { return m_releases; }

private:
    Instance* m_owner;
    int32_t m_releases = 0;
};

// Which manager keeps the slots around an instance. The game installs the
// lookup (players keep their own manager); without one no instance has a
// manager.
using TargetSlotManagerLookup = TargetSlotManager* (*)(const Instance* instance);
void TargetSlotManager_SetLookup(TargetSlotManagerLookup lookup);
TargetSlotManager* TargetSlotManager_Of(const Instance* instance);
