// The melee reservations around a target: which attackers hold which slot.
// Least form: the owner and an empty table; the per-frame update does
// nothing until attackers reserve slots.
#pragma once

struct Instance;

class TargetSlotManager {
public:
    explicit TargetSlotManager(Instance* owner) : m_owner(owner) {}
    void Update() {}
    Instance* Owner() const { return m_owner; }

private:
    Instance* m_owner;
};
