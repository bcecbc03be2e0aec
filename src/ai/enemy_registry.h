// The enemy manager's registries that the frame steps keep in order: the
// combatant list (128 instance entries with their bits and companion records)
// and the second enemy table, and the pending attachment an enemy's block
// keeps. Least forms: the enemy core fills them. Main thread only.
#pragma once
#include <cstdint>

#include "ai/attach_point.h"
#include "ai/enemy_patrol_path.h"
#include "instance/record/instance.h"

// An object that remembers where its owner sits in a registry.
struct EnemyIndexHolder {
    int32_t index = -1;
};

// 32 bytes per combatant in the original layout; memory only here.
struct CombatantCompanion {
    int32_t words[5] = {};
    EnemyIndexHolder* holder = nullptr;   // learns the entry's index on compaction
    int32_t more[2] = {};
};

struct CombatantList {
    static constexpr int32_t kCapacity = 128;
    static constexpr uint32_t kNeedsCompaction = 0x1;

    uint32_t flags = 0;
    int32_t count = 0;
    Instance* entries[kCapacity] = {};
    uint32_t bits[kCapacity / 32] = {};
    CombatantCompanion companions[kCapacity];

    bool Bit(int32_t i) const { return (bits[i >> 5] >> (i & 31)) & 1u; }
    void SetBit(int32_t i, bool on) {
        if (on) bits[i >> 5] |= 1u << (i & 31);
        else bits[i >> 5] &= ~(1u << (i & 31));
    }
    // Closes the holes left by removed entries, keeping the order; every
    // companion's holder learns its new index. Nothing unless flagged.
    void Compact();
};

struct SecondEnemyEntry {
    EnemyIndexHolder* holder = nullptr;
};

struct SecondEnemyTable {
    static constexpr int32_t kCapacity = 128;
    int32_t count = 0;
    SecondEnemyEntry entries[kCapacity];
    uint8_t needsRenumbering = 0;
};

CombatantList& GetCombatantList();
SecondEnemyTable& GetSecondEnemyTable();

// Walks the combatant list's enemies: entries that are set and whose object
// definition carries the enemy class bit (kObjectClassEnemy).
class EnemyIterator {
public:
    void Begin() {
        m_position = -1;
        Next();
    }
    void Next();
    bool AtEnd() const;
    Instance* Get() const;

private:
    int32_t m_position = -1;
};

// What an enemy's attach step reads: the alignment update and a parent the
// enemy waits to be attached to (a bone when segment >= 0, else the marker
// with key -segment).
struct EnemyAttach {
    Instance* pendingParent = nullptr;
    int32_t segment = 0;

    // The alignment update, then the pending attachment (kept world pose to a
    // bone, or to a marker in mode 1), which is then cleared.
    static void Update(EnemyAttach* record, Instance* instance);
};
