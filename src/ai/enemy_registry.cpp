/*
 * Holds the combatant list and the second enemy table as single shared objects, walks the list's
 * enemies and carries out an enemy's pending attachment. Removed combatants leave null holes,
 * which the iterator steps over until Compact closes them.
 */
#include "ai/enemy_registry.h"

#include "ai/enemy_phases.h"
#include "instance/messages/instance_attach.h"
#include "data/objects/object_definition.h"

namespace {
CombatantList s_combatants;
SecondEnemyTable s_second;
}  // namespace

// Entries A, null, B, null with a count of 4 become A, B with a count of 2, and B's holder changes
// from 2 to 1. An index kept anywhere but in a holder is stale afterwards.
void CombatantList::Compact() {
    if (!(flags & kNeedsCompaction)) return;
    const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    int32_t w = 0;
    for (int32_t r = 0; r < n; ++r) {
        if (entries[r] == nullptr) continue;
        // Read before the write below, though w never passes r, so no unread entry is overwritten.
        const bool bit = Bit(r);
        entries[w] = entries[r];
        companions[w] = companions[r];
        if (companions[w].holder != nullptr) companions[w].holder->index = w;
        SetBit(w, bit);
        ++w;
    }
    // The tail no longer names anything.
    for (int32_t i = w; i < n; ++i) {
        entries[i] = nullptr;
        companions[i] = CombatantCompanion{};
        SetBit(i, false);
    }
    count = w;
    flags &= ~kNeedsCompaction;
}

CombatantList& GetCombatantList() { return s_combatants; }
SecondEnemyTable& GetSecondEnemyTable() { return s_second; }

namespace {
bool IsEnemy(const Instance* instance) {
    return instance != nullptr && (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0;
}
int32_t ListCount() {
    const int32_t n = GetCombatantList().count;
    return n < 0 ? 0 : (n > CombatantList::kCapacity ? CombatantList::kCapacity : n);
}
}  // namespace

// Must not be mixed with Compact: entries would slide below the position and be skipped.
void EnemyIterator::Next() {
    const CombatantList& list = GetCombatantList();
    const int32_t n = ListCount();
    ++m_position;
    while (m_position < n && !IsEnemy(list.entries[m_position])) ++m_position;
}

bool EnemyIterator::AtEnd() const { return m_position >= ListCount(); }

Instance* EnemyIterator::Get() const {
    return (m_position >= 0 && m_position < ListCount()) ? GetCombatantList().entries[m_position] : nullptr;
}

void EnemyAttach::Update(EnemyAttach* record, Instance* instance) {
    if (record == nullptr) return;
    EnemyStateMachine_UpdateAlignment(record, instance);
    if (record->pendingParent == nullptr) return;
    if (instance != nullptr) {
        // A segment of -5 means the marker with key 5.
        if (record->segment >= 0)
            InstanceLink::LinkToSegment(&instance->attachment, record->pendingParent, record->segment, 0, 0);
        else
            INSTANCE_AttachTo(&instance->attachment, record->pendingParent, 1, static_cast<int16_t>(-record->segment), 0, 0);
    }
    // Dropped even without an instance, so a request is tried once.
    record->pendingParent = nullptr;
}
