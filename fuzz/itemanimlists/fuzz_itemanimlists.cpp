// An item's per-character animation lists come from its object data: any
// bytes are read as a table, and a list found always lies inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/player/inventory.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/item_record.h"
#include "instance/record/instance.h"

namespace {

ItemRecord g_record;

uintptr_t RecordQuery(Instance*, int32_t query) {
    return query == kItemQueryRecord ? reinterpret_cast<uintptr_t>(&g_record) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    g_record.characterTable = bytes.data();
    g_record.characterTableSize = static_cast<uint32_t>(size);
    Instance item;
    item.queryHandler = &RecordQuery;
    static Inventory inventory(nullptr);
    for (int32_t character = -1; character < 4; ++character) {
        const ItemAnimList list = ItemRecord_FindCharacterList(&item, character);
        if (list.count == 0) continue;
        const uint8_t* end = list.entries + static_cast<size_t>(list.count) * sizeof(ItemAnimEntry);
        if (list.entries < bytes.data() || end > bytes.data() + size) __builtin_trap();
        inventory.characterIndex = character;
        uint8_t byte = 0;
        for (int32_t key = 0; key < 8; ++key) {
            (void)ItemRecord_FindAnimRequest(&inventory, &item, key);
            (void)ItemRecord_FindEntryByte(&inventory, &item, key, &byte);
        }
    }
    g_record.characterTable = nullptr;
    g_record.characterTableSize = 0;
    return 0;
}
