// An item's per-character animation lists, as its object data carries them
// (ItemRecord::characterTable). Little-endian, offsets from the table start:
//
//   table:  u32 header (the pair count in the high 16 bits), then that many
//           ItemCharacterPair {character index, list offset}
//   list:   u32 entry count, then that many 12-byte ItemAnimEntry
//
// The bytes come from object data: every count and offset is checked against
// the table's size, and a list that runs past it reads as empty.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"

struct Instance;
class Inventory;

struct ItemCharacterPair {
    int32_t character;     // the inventory's character index
    uint32_t listOffset;   // from the table's start
};
static_assert(sizeof(ItemCharacterPair) == 8);
static_assert(offsetof(ItemCharacterPair, listOffset) == 4);

struct ItemAnimEntry {
    int32_t key;                   // what the player's states ask for (3 aim, 6 secondary ...)
    AnimRequestRecord request;     // played on the player's first processor; id 0xFFFF none
    uint8_t byte;                  // a value the state reads with the request
    uint8_t pad[3];
};
static_assert(sizeof(ItemAnimEntry) == 12);
static_assert(offsetof(ItemAnimEntry, request) == 4 && offsetof(ItemAnimEntry, byte) == 8);

inline constexpr uint32_t kItemCharacterTableHeader = 4;
inline constexpr uint32_t kItemAnimListHeader = 4;
inline constexpr uint16_t kItemAnimNone = 0xFFFF;

// A checked list: `count` entries at `entries` (unaligned bytes).
struct ItemAnimList {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};

// The list the item's record keeps for the character; empty without a
// record, a table, a pair for the character or when the list runs past the
// table.
ItemAnimList ItemRecord_FindCharacterList(Instance* item, int32_t characterIndex);
// The request of the entry keyed `key` in the list of the inventory's
// character; {0, kItemAnimNone} when there is none.
AnimRequestRecord ItemRecord_FindAnimRequest(const Inventory* inventory, Instance* item, int32_t key);
// That entry's byte; false (and `byte` untouched) without the entry.
bool ItemRecord_FindEntryByte(const Inventory* inventory, Instance* item, int32_t key, uint8_t* byte);
