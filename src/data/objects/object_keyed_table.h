// An object data's keyed table: entries {key byte, pointer} that the player
// code looks up by key. Little-endian, 8 bytes an entry.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

struct Instance;

struct ObjectKeyedEntry {
    uint8_t key;                     // 0
    uint8_t pad[3];
    qel::Ref32<const void> pointer;  // 4
};
static_assert(sizeof(ObjectKeyedEntry) == 8 && offsetof(ObjectKeyedEntry, pointer) == 4);

struct ObjectKeyedTable {
    qel::Ref32<const ObjectKeyedEntry> entries;   // 0: null, or count entries
    uint32_t count;                                // 4
};
static_assert(sizeof(ObjectKeyedTable) == 8);

// The pointer of the first entry whose key byte is `key`; null without a
// table, without entries or without such an entry.
const void* OBJECT_FindKeyedEntry(const ObjectKeyedTable* table, int32_t key);
// The keyed table of the instance's object (its definition block's
// keyedTable); null without one. The lookup below searches it.
const ObjectKeyedTable* OBJECT_GetKeyedTable(const Instance* instance);
const void* OBJECT_FindKeyedEntry(const Instance* instance, int32_t key);
