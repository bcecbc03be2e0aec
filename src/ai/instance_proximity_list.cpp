/*
 * Keeps a fixed table of instances with their positions and mirrors entries as boxes in an
 * optional sweep-and-prune broad phase. The slot index ties the two together: it is stored in the
 * box and leads from an overlap back to the entry. BeginQuery picks between walking the querier's
 * overlap pairs and scanning the slots, and NextInQuery then yields one instance a call. The query
 * state lives in the list, so one query runs at a time, and after a null answer BeginQuery must
 * come first again.
 */
#include "ai/instance_proximity_list.h"

#include "ai/enemy_message.h"
#include "ai/enemy_services.h"
#include "ai/nav_obstacles.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "objects/family/object_family.h"
#include "physics/sweep_and_prune.h"

namespace {
InstanceProximityList* s_list = nullptr;

qel::Vector3 Lo(const qel::Vector3& p, float h) { return qel::Vector3(p.x - h, p.y - h, p.z - h, 0.0f); }
qel::Vector3 Hi(const qel::Vector3& p, float h) { return qel::Vector3(p.x + h, p.y + h, p.z + h, 0.0f); }
}  // namespace

InstanceProximityList* InstanceProximityList::Get() { return s_list; }
void InstanceProximityList::Set(InstanceProximityList* list) { s_list = list; }

int32_t InstanceProximityList::Find(const Instance* instance) const {
    if (instance == nullptr) return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i] == instance) return i;
    return -1;
}

bool InstanceProximityList::Add(Instance* instance, const qel::Vector3& position) {
    if (instance == nullptr) return false;
    if (const int32_t listed = Find(instance); listed >= 0) {
        Update(listed, position, kDefaultHalfSize);
        // Update returns early on an unchanged position, before it stores a half-size, so the
        // default is written here as well.
        m_halfSizes[listed] = kDefaultHalfSize;
        return true;
    }
    if (m_count >= kCapacity) return false;
    // The count never falls, so an emptied slot is not taken again: once 128 slots have been
    // handed out, a new instance is refused even if some of them are empty.
    const int32_t slot = m_count++;
    m_items[slot] = instance;
    m_positions[slot] = qel::Vector3(position.x, position.y, position.z, 0.0f);
    m_halfSizes[slot] = kDefaultHalfSize;
    m_proxies[slot] = nullptr;
    if (broadPhase != nullptr) {
        // AddBox may give no box; the entry is still listed, and a query from it scans the slots
        // instead.
        m_proxies[slot] = broadPhase->AddBox(Lo(position, kDefaultHalfSize), Hi(position, kDefaultHalfSize), false);
        if (m_proxies[slot] != nullptr) m_proxies[slot]->userValue = static_cast<uintptr_t>(slot);
    }
    // Slot 37 is bit 5 of word 1 (37 >> 5 = 1, 37 & 31 = 5). The class is read once here; listing
    // the instance again leaves the bit alone.
    const bool enemy = (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0;
    if (enemy) m_enemyBits[slot >> 5] |= 1u << (slot & 31);
    else m_enemyBits[slot >> 5] &= ~(1u << (slot & 31));
    return true;
}

void InstanceProximityList::Update(int32_t slot, const qel::Vector3& position, float halfSize) {
    if (!Live(slot)) return;
    qel::Vector3& at = m_positions[slot];
    if (at.x == position.x && at.y == position.y && at.z == position.z) return;
    at = qel::Vector3(position.x, position.y, position.z, 0.0f);
    if (halfSize > 0.0f) m_halfSizes[slot] = halfSize;
    if (broadPhase != nullptr && m_proxies[slot] != nullptr)
        broadPhase->UpdateBox(m_proxies[slot], Lo(at, m_halfSizes[slot]), Hi(at, m_halfSizes[slot]));
}

void InstanceProximityList::Remove(const Instance* instance) {
    const int32_t slot = Find(instance);
    if (slot < 0) return;
    m_flags |= kFlagEmptied;
    if (broadPhase != nullptr && m_proxies[slot] != nullptr) broadPhase->RemoveBox(m_proxies[slot]);
    m_proxies[slot] = nullptr;
    m_items[slot] = nullptr;
    m_enemyBits[slot >> 5] &= ~(1u << (slot & 31));
    // Otherwise a running query could skip a new instance that was given the same address.
    if (m_querier == instance) m_querier = nullptr;
}

Instance* InstanceProximityList::InstanceAt(int32_t slot) const { return Live(slot) ? m_items[slot] : nullptr; }
qel::Vector3 InstanceProximityList::PositionAt(int32_t slot) const {
    return Live(slot) ? m_positions[slot] : qel::Vector3();
}
float InstanceProximityList::HalfSizeAt(int32_t slot) const { return Live(slot) ? m_halfSizes[slot] : 0.0f; }
bool InstanceProximityList::IsEnemy(int32_t slot) const {
    return Live(slot) && ((m_enemyBits[slot >> 5] >> (slot & 31)) & 1u) != 0;
}
bool InstanceProximityList::HasProxy(int32_t slot) const { return Live(slot) && m_proxies[slot] != nullptr; }

void InstanceProximityList::BeginQuery(const Instance* querier, float radius) {
    m_querier = querier;
    m_cursor = 0;
    m_node = nullptr;
    m_queryRadius = radius;
    m_flags &= ~kFlagProxyQuery;
    const int32_t own = Find(querier);
    m_queryPosition = own >= 0 ? m_positions[own] : (querier != nullptr ? querier->position : qel::Vector3());
    // The pair walk applies no distance test: with default boxes, a radius of 500 also yields an
    // instance 3000 away on x, as both boxes reach 2000. Above 2000 the default box no longer
    // covers the radius, so the slots are scanned.
    if (radius >= 0.0f && radius <= kDefaultHalfSize && own >= 0 && m_proxies[own] != nullptr) {
        m_node = m_proxies[own]->pairs;
        m_flags |= kFlagProxyQuery;
    }
}

Instance* InstanceProximityList::NextInQuery() {
    if (m_flags & kFlagProxyQuery) {
        while (m_node != nullptr) {
            const SweepAndPruneBox* box = m_node->box;
            m_node = m_node->next;
            const int32_t slot = box != nullptr ? static_cast<int32_t>(box->userValue) : -1;
            if (Live(slot) && m_items[slot] != m_querier) return m_items[slot];
        }
        m_flags &= ~kFlagProxyQuery;
        return nullptr;
    }
    while (m_cursor < m_count) {
        const int32_t slot = m_cursor++;
        if (!Live(slot) || m_items[slot] == m_querier) continue;
        if (m_queryRadius >= 0.0f) {
            const qel::Vector3& p = m_positions[slot];
            const float dx = p.x - m_queryPosition.x, dy = p.y - m_queryPosition.y, dz = p.z - m_queryPosition.z;
            // Squares are compared to spare the root, and the edge counts as inside: radius 2500
            // and an offset of (1500, 2000, 0) give 6250000 on both sides, so the instance is
            // returned.
            if (dx * dx + dy * dy + dz * dz > m_queryRadius * m_queryRadius) continue;
        }
        return m_items[slot];
    }
    return nullptr;
}

void InstanceProximityList::BroadcastMessage(Instance* sender, int32_t id, uintptr_t data) {
    // A delivery may add or remove entries; the count is read again each time.
    for (int32_t i = 0; i < m_count; ++i) {
        // IsEnemy is false for an empty slot, so the pointer passed on is not null; an enemy added
        // during the loop lands at the end and is reached too.
        if (!IsEnemy(i) || m_items[i] == sender) continue;
        ENEMY_HandleMessage(m_items[i], EnemyMessage{sender, id, data});
    }
}

void InstanceProximityList::ShiftOrigin(const qel::Vector3& offset) {
    for (int32_t i = 0; i < m_count; ++i) {
        qel::Vector3& p = m_positions[i];
        p = qel::Vector3(p.x + offset.x, p.y + offset.y, p.z + offset.z, 0.0f);
    }
    if (broadPhase != nullptr) broadPhase->ShiftOrigin(offset);
}

void ShiftPositionTrackerOrigin(int32_t unitId, const qel::Vector3& offset) {
    InstanceProximityList* list = InstanceProximityList::Get();
    if (unitId != gGT.currentUnitId || list == nullptr) return;
    list->ShiftOrigin(offset);
}

void AI_InstallProximityHooks() {
    PhysObjProximityHooks hooks;
    // Add answers only yes or no, so the slot is looked up afterwards; -1 means not listed, and
    // Update ignores it. The list is fetched at each call, so it may be set after the hooks are
    // installed.
    hooks.add = [](Instance* instance, const qel::Vector3& position, uint8_t) {
        InstanceProximityList* list = InstanceProximityList::Get();
        return list != nullptr && list->Add(instance, position) ? list->Find(instance) : -1;
    };
    hooks.refresh = [](int32_t slot, const qel::Vector3& position, float radius) {
        if (InstanceProximityList* list = InstanceProximityList::Get()) list->Update(slot, position, radius);
    };
    hooks.remove = [](Instance* instance) {
        if (InstanceProximityList* list = InstanceProximityList::Get()) list->Remove(instance);
    };
    hooks.destroyObstacle = [](void* obstacle) { NAV_DestroyBoxObstacle(static_cast<NavBoxObstacle*>(obstacle)); };
    PHYSOBJ_SetProximityHooks(hooks);
}
