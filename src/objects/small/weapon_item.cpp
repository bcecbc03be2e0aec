#include "objects/small/weapon_item.h"

#include "game/player/inventory.h"
#include "game/player/item_record.h"

namespace {
constexpr int32_t kQueryCollectable = 86;
}  // namespace

uintptr_t WEAPON_ItemQuery(Instance*, int32_t query) {
    // One record for every weapon until the family keeps its own per
    // instance: what the inventory reads of it is the list it goes into.
    static ItemRecord s_record = [] {
        ItemRecord record;
        record.list = Inventory::kWeaponList;
        return record;
    }();
    static ItemUseData s_weapon;
    if (query == kItemQueryRecord) return reinterpret_cast<uintptr_t>(&s_record);
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&s_weapon);
    if (query == kQueryCollectable) return 1;
    return 0;
}
