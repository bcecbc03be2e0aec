/*
 * Checks three inventory operations against a small hand-built list: which entry is made visible,
 * whether a value counts for the current selection, and which item carries a given object-data
 * pointer. The tests share one fixture type but not its state: each test builds its own, and the
 * value test builds another per table row, so changed flags, serials and selections don't carry
 * over.
 */
#include "game/player/inventory.h"

#include <gtest/gtest.h>

#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace {

// Entry e of list 1 pairs items[2e] with items[2e + 1], so entry 1 holds items[2] and items[3].
// The player must be declared before the inventory reference, which is bound through it.
struct Shelf {
    Instance items[6];
    Player player{nullptr, 0};
    Inventory& inventory = *player.m_inventory;
    Instance owner;
    Shelf() {
        for (uint32_t i = 0; i < 6; ++i) items[i].serial = i + 1;
        // Left in place, they would push the appended entries to indices 4 to 6, while the tests
        // address them as 0 to 2.
        inventory.lists[1].entries.Clear();   // without the four empty weapon slots of a new inventory
        for (int32_t e = 0; e < 3; ++e) {
            ItemEntry entry;
            entry.first.Set(&items[2 * e]);
            entry.second.Set(&items[2 * e + 1]);
            inventory.lists[1].entries.Append(entry);
        }
        // A value record names only an owner instance; this link leads from that owner to the
        // player and its inventory.
        INSTANCE_EnsureExtraBlock(&owner)->player = &player;
    }
    bool Hidden(int32_t i) const { return (items[i].flags & kInventoryHidden) != 0; }
};

}  // namespace

TEST(InventoryShowSelectedEntry, ShowsOnlyTheChosenEntryOfListOne) {
    Shelf shelf;
    shelf.inventory.inUseList = 1;
    // Both halves of entry 1 become visible, but the returned instance is the second one.
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 1), &shelf.items[3]);
    const bool hidden[6] = {true, true, false, false, true, true};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(shelf.Hidden(i), hidden[i]) << i;

    // An entry index outside the list hides everything and gives null.
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 3), nullptr);
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, -1), nullptr);
    // The first call left items 2 and 3 visible, so this also proves they were hidden again.
    for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(shelf.Hidden(i)) << i;

    shelf.player.m_flags = 0x200;   // the player keeps the inventory hidden
    // Entry 1 is valid and list 1 is still in use, so the null comes from the flag alone.
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 1), nullptr);
    EXPECT_TRUE(shelf.Hidden(3));
}

TEST(InventoryShowSelectedEntry, OtherListChangesNoFlags) {
    Shelf shelf;
    shelf.inventory.inUseList = 0;
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 1), nullptr);
    for (int32_t i = 0; i < 6; ++i) EXPECT_FALSE(shelf.Hidden(i)) << i;
    EXPECT_EQ(Inventory::ShowSelectedEntry(nullptr, 1), nullptr);
}

TEST(InventoryValueWhileSelected, ValueOnlyWhileTheSelectedInstanceLives) {
    Shelf shelf;
    InventoryValueRecord record{&shelf.owner, 2.5f};
    struct Case {
        int32_t list, selected;
        bool destroyed;
        float expected;
    } cases[] = {
        {1, 1, false, 2.5f}, {-1, 1, false, 0.0f}, {1, 3, false, 0.0f}, {1, -1, false, 0.0f},
        {1, 1, true, 0.0f},  {12, 0, false, 0.0f},
    };
    // Entries run from 0 to 2, so selection 3 is just past the end. The selection is always
    // written to list 1, even in the row that puts list 12 in use.
    for (const Case& c : cases) {
        Shelf s;
        InventoryValueRecord r{&s.owner, 2.5f};
        s.inventory.inUseList = c.list;
        s.inventory.lists[1].current = c.selected;
        // items[2] is the first half of selected entry 1; its address stays the same and only its
        // serial changes, from 3 to 99.
        if (c.destroyed) s.items[2].serial = 99;   // the record was reused
        EXPECT_EQ(InventoryValueWhileSelected(&r), c.expected) << c.list << " " << c.selected;
    }
    EXPECT_EQ(InventoryValueWhileSelected(&record), 0.0f);   // no current list
}

TEST(InventoryFindItemByObjectData, FindsTheFirstItemOrCompanionOfThatObjectInTheList) {
    Shelf shelf;
    // Both buffers hold equal bytes, so only their addresses tell the objects apart.
    alignas(4) uint8_t dataA[8] = {}, dataB[8] = {};
    // Entries: (items 0, 1), (2, 3), (4, 5); items 2 and 4 share object A,
    // companion 5 is of object B, the others have no data.
    shelf.items[2].objectData = shelf.items[4].objectData = dataA;
    shelf.items[5].objectData = dataB;
    struct Case {
        const char* name;
        int32_t list;
        const void* data;
        bool second;
        const Instance* found;
    } cases[] = {
        {"the first of two items of that object", 1, dataA, false, &shelf.items[2]},
        {"a companion of that object", 1, dataB, true, &shelf.items[5]},
        {"only items are searched without the flag", 1, dataB, false, nullptr},
        {"only companions with it", 1, dataA, true, nullptr},
        {"no data never matches the items without any", 1, nullptr, false, nullptr},
        {"another list", 2, dataA, false, nullptr},
        {"a list outside 0-17", 18, dataA, false, nullptr},
        {"a negative list", -1, dataA, false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shelf.inventory.FindItemByObjectData(c.list, c.data, c.second), c.found) << c.name;
    // A removed item is skipped for the next one of the same object.
    shelf.inventory.lists[1].entries[1].first.Set(nullptr);
    // Entry 1 stays in the list with an empty first half, and the search must go past it to entry
    // 2.
    EXPECT_EQ(shelf.inventory.FindItemByObjectData(1, dataA), &shelf.items[4]);
}
