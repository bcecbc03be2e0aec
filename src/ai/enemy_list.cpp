/*
 * Keeps a dense table of tracked instances in its first Count() slots, with a bit mask beside it
 * that says which slots a broadcast reaches. Add fills the next slot and derives its bit from the
 * object class; Remove moves the last entry into the gap, so an index is good only until the next
 * removal. Callers reach the one shared list through Get, which is null until Set has run.
 */
#include "ai/enemy_list.h"

#include "ai/enemy_message.h"
#include "ai/enemy_services.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "physics/sweep_and_prune.h"

namespace {
EnemyList* s_list = nullptr;
EnemyGlobalState s_state;
}  // namespace

EnemyList* EnemyList::Get() { return s_list; }
void EnemyList::Set(EnemyList* list) { s_list = list; }
EnemyGlobalState& ENEMY_GetGlobalState() { return s_state; }

int32_t EnemyList::Find(const Instance* instance) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_entries[i].handle.instance == instance) return i;
    return -1;
}

bool EnemyList::Add(Instance* instance, const qel::Vector3& position) {
    if (instance == nullptr || m_count >= kCapacity || Find(instance) >= 0) return false;
    const int32_t i = m_count++;
    Entry& e = m_entries[i];
    e.handle.Set(instance);
    e.position = position;
    e.radius = -1.0f;
    SetActive(i, (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0);
    return true;
}

void EnemyList::Remove(const Instance* instance) {
    const int32_t i = Find(instance);
    if (i < 0) return;
    const int32_t last = --m_count;
    // The active bit has to travel with its entry. With five entries, removing index 1 copies slot
    // 4 and its bit to slot 1, then empties slot 4.
    m_entries[i] = m_entries[last];
    SetActive(i, IsActive(last));
    m_entries[last] = Entry{};
    SetActive(last, false);
}

void EnemyList::SetActive(int32_t i, bool on) {
    if (i < 0 || i >= kCapacity) return;
    // Index 37 is word 1, bit 5.
    if (on) m_activeMask[i >> 5] |= 1u << (i & 31);
    else m_activeMask[i >> 5] &= ~(1u << (i & 31));
}

void EnemyList::BroadcastMessage(Instance* sender, int32_t id, uintptr_t data) {
    // A delivery may add or remove entries; the count is read again each time.
    for (int32_t i = 0; i < m_count; ++i) {
        Instance* entry = m_entries[i].handle.Get();
        // An entry whose handle gives null keeps its slot and is passed over.
        if (entry == nullptr || entry == sender || !IsActive(i)) continue;
        ENEMY_HandleMessage(entry, EnemyMessage{sender, id, data});
    }
}

void EnemyList::Update(Instance* instance, const qel::Vector3& position, float radius) {
    const int32_t i = Find(instance);
    if (i < 0) return;
    m_entries[i].position = position;
    m_entries[i].radius = radius;
}

void EnemyList::ShiftOrigin(const qel::Vector3& offset) {
    for (int32_t i = 0; i < m_count; ++i) m_entries[i].position = m_entries[i].position + offset;
}

void ShiftPositionTrackerOrigin(int32_t unitId, const qel::Vector3& offset) {
    EnemyList* list = EnemyList::Get();
    if (unitId != gGT.currentUnitId || list == nullptr) return;
    list->ShiftOrigin(offset);
    if (list->broadPhase != nullptr) list->broadPhase->ShiftOrigin(offset);
}
