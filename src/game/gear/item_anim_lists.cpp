/*
 * Finds the animation entry an item keeps for the inventory's character.
 * ItemRecord_FindCharacterList checks the raw table and returns a view of one list, FindEntry
 * scans that view for a key, and the public finders return the copied entry's request or byte. The
 * view points into the record's table, so it is valid only as long as the table is.
 */
#include "game/gear/item_anim_lists.h"

#include <cstring>

#include "game/player/inventory.h"
#include "game/player/item_record.h"

namespace {

uint32_t LoadU32(const uint8_t* p) {
    // Copied bytewise because offsets in the table need not be aligned.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool FindEntry(const Inventory* inventory, Instance* item, int32_t key, ItemAnimEntry* out) {
    if (inventory == nullptr) return false;
    const ItemAnimList list = ItemRecord_FindCharacterList(item, inventory->characterIndex);
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint8_t* at = list.entries + static_cast<size_t>(i) * sizeof(ItemAnimEntry);
        if (static_cast<int32_t>(LoadU32(at)) != key) continue;
        std::memcpy(out, at, sizeof(ItemAnimEntry));
        return true;
    }
    return false;
}

}  // namespace

ItemAnimList ItemRecord_FindCharacterList(Instance* item, int32_t characterIndex) {
    const ItemRecord* record = ITEM_GetRecord(item);
    if (record == nullptr || record->characterTable == nullptr) return {};
    const uint8_t* table = record->characterTable;
    const uint64_t size = record->characterTableSize;
    if (size < kItemCharacterTableHeader) return {};
    const uint64_t pairs = LoadU32(table) >> 16;
    // The header test above keeps the subtraction from wrapping, and 64-bit products cannot
    // overflow. A 44-byte table holds at most 5 pairs: 5 x 8 = 40.
    if (pairs * sizeof(ItemCharacterPair) > size - kItemCharacterTableHeader) return {};
    for (uint64_t i = 0; i < pairs; ++i) {
        ItemCharacterPair pair;
        std::memcpy(&pair, table + kItemCharacterTableHeader + i * sizeof(ItemCharacterPair), sizeof pair);
        if (pair.character != characterIndex) continue;
        const uint64_t at = pair.listOffset;
        // Comparing the offset first keeps `size - at` from wrapping.
        if (at > size || size - at < kItemAnimListHeader) return {};
        const uint64_t count = LoadU32(table + at);
        if (count * sizeof(ItemAnimEntry) > size - at - kItemAnimListHeader) return {};
        return {table + at + kItemAnimListHeader, static_cast<uint32_t>(count)};
    }
    return {};
}

AnimRequestRecord ItemRecord_FindAnimRequest(const Inventory* inventory, Instance* item, int32_t key) {
    ItemAnimEntry entry;
    if (!FindEntry(inventory, item, key, &entry)) return AnimRequestRecord{0, kItemAnimNone};
    return entry.request;
}

bool ItemRecord_FindEntryByte(const Inventory* inventory, Instance* item, int32_t key, uint8_t* byte) {
    ItemAnimEntry entry;
    if (!FindEntry(inventory, item, key, &entry)) return false;
    if (byte != nullptr) *byte = entry.byte;
    return true;
}
