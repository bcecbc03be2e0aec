#include "game/player/inventory.h"

#include <gtest/gtest.h>

#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_pool.h"

namespace {

struct Shelf {
    Instance items[6];
    Player player{nullptr, 0};
    Inventory& inventory = *player.m_inventory;
    Instance owner;
    Shelf() {
        for (uint32_t i = 0; i < 6; ++i) items[i].serial = i + 1;
        inventory.lists[1].entries.Clear();   // without the four empty weapon slots of a new inventory
        for (int32_t e = 0; e < 3; ++e) {
            ItemEntry entry;
            entry.first.Set(&items[2 * e]);
            entry.second.Set(&items[2 * e + 1]);
            inventory.lists[1].entries.Append(entry);
        }
        INSTANCE_EnsureExtraBlock(&owner)->player = &player;
    }
    bool Hidden(int32_t i) const { return (items[i].flags & kInventoryHidden) != 0; }
};

}  // namespace

TEST(InventoryShowSelectedEntry, ShowsOnlyTheChosenEntryOfListOne) {
    Shelf shelf;
    shelf.inventory.inUseList = 1;
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 1), &shelf.items[3]);
    const bool hidden[6] = {true, true, false, false, true, true};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(shelf.Hidden(i), hidden[i]) << i;

    // An entry index outside the list hides everything and gives null.
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, 3), nullptr);
    EXPECT_EQ(Inventory::ShowSelectedEntry(&shelf.player, -1), nullptr);
    for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(shelf.Hidden(i)) << i;

    shelf.player.m_flags = 0x200;   // the player keeps the inventory hidden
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
    for (const Case& c : cases) {
        Shelf s;
        InventoryValueRecord r{&s.owner, 2.5f};
        s.inventory.inUseList = c.list;
        s.inventory.lists[1].current = c.selected;
        if (c.destroyed) s.items[2].serial = 99;   // the record was reused
        EXPECT_EQ(InventoryValueWhileSelected(&r), c.expected) << c.list << " " << c.selected;
    }
    EXPECT_EQ(InventoryValueWhileSelected(&record), 0.0f);   // no current list
}
