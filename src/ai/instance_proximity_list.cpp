#include "ai/instance_proximity_list.h"

#include "ai/nav_obstacles.h"
#include "objects/family/object_family.h"

int32_t InstanceProximityList::Find(const Instance* instance) const {
    if (instance == nullptr) return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_slots[i].instance == instance && !(m_slots[i].flags & kSlotEmpty)) return i;
    return -1;
}

int32_t InstanceProximityList::Add(Instance* instance, const qel::Vector3& position, uint8_t bits) {
    if (instance == nullptr) return -1;
    if (const int32_t listed = Find(instance); listed >= 0) {
        m_slots[listed].halfSize = kDefaultHalfSize;
        Update(listed, position, kDefaultHalfSize);
        return listed;
    }
    if (m_count >= kCapacity) return -1;
    m_slots[m_count] = Slot{instance, position, kDefaultHalfSize, 0, bits};
    return m_count++;
}

void InstanceProximityList::Update(int32_t slot, const qel::Vector3& position, float halfSize) {
    if (slot < 0 || slot >= m_count) return;
    Slot& s = m_slots[slot];
    if (s.position.x == position.x && s.position.y == position.y && s.position.z == position.z) return;
    s.position = position;
    if (halfSize > 0.0f) s.halfSize = halfSize;
}

void InstanceProximityList::Remove(const Instance* instance) {
    const int32_t slot = Find(instance);
    if (slot < 0) return;
    m_slots[slot].flags |= kSlotEmpty;
    m_slots[slot].bits = 0;
}

const InstanceProximityList::Slot* InstanceProximityList::At(int32_t slot) const {
    return slot >= 0 && slot < m_count ? &m_slots[slot] : nullptr;
}

void InstanceProximityList::Clear() {
    for (Slot& s : m_slots) s = Slot{};
    m_count = 0;
}

InstanceProximityList& GetInstanceProximityList() {
    static InstanceProximityList list;
    return list;
}

void AI_InstallProximityHooks() {
    PhysObjProximityHooks hooks;
    hooks.add = [](Instance* instance, const qel::Vector3& position, uint8_t bits) {
        return GetInstanceProximityList().Add(instance, position, bits);
    };
    hooks.refresh = [](int32_t slot, const qel::Vector3& position, float radius) {
        GetInstanceProximityList().Update(slot, position, radius);
    };
    hooks.remove = [](Instance* instance) { GetInstanceProximityList().Remove(instance); };
    hooks.destroyObstacle = [](void* obstacle) { NAV_DestroyBoxObstacle(static_cast<NavBoxObstacle*>(obstacle)); };
    PHYSOBJ_SetProximityHooks(hooks);
}
