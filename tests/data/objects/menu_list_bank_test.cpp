// The menu list bank: its {menu id, screen class} list as written, a bank
// without the list words, and a list that leaves its bank.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/objects/menu_list_bank.h"
#include "datagen/object_writer.h"
#include "loaded_section.h"

namespace {

TEST(MenuListBank, HoldsItsEntriesAndRefusesAListOutsideTheBank) {
    const datagen::ResSectionSpec section = datagen::BuildMenuListBankSection(14, {{0, 9040}, {25, 9043}, {2, 9042}});
    const LoadedSection loaded(section);
    std::string why;
    ASSERT_TRUE(MenuListBank_Check(loaded.As<void>(), loaded.Size(), &why)) << why;
    uint32_t count = 0;
    const MenuListEntry* entries = MenuListBank_Entries(loaded.As<void>(), loaded.Size(), &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(entries[1].menuId, 25);
    EXPECT_EQ(entries[1].scriptTypeId, 9043);
    // A bank shorter than the record holds no list.
    EXPECT_TRUE(MenuListBank_Check(loaded.As<void>(), sizeof(MenuListBankRecord) - 4, &why));
    EXPECT_EQ(MenuListBank_Entries(loaded.As<void>(), sizeof(MenuListBankRecord) - 4, &count), nullptr);
    EXPECT_EQ(count, 0u);
    // A count that runs past the bank is corrupt.
    auto* record = loaded.As<MenuListBankRecord>();
    record->entryCount = 1000;
    EXPECT_FALSE(MenuListBank_Check(loaded.As<void>(), loaded.Size(), &why));
    EXPECT_EQ(why, "menu list outside the bank");
}

}  // namespace
