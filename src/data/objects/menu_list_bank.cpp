/*
 * Checks that a bank's menu list lies inside it and hands the list out in place; both functions
 * take a null or short bank as one without a list.
 */
#include "data/objects/menu_list_bank.h"

#include "data/res/section_span.h"

bool MenuListBank_Check(const void* bank, uint32_t size, std::string* why) {
    if (bank == nullptr || size < sizeof(MenuListBankRecord)) return true;
    const auto* record = static_cast<const MenuListBankRecord*>(bank);
    if (!SectionSpan(bank, size).Holds(record->entries.Offset(), record->entryCount, sizeof(MenuListEntry), 4)) {
        if (why != nullptr) *why = "menu list outside the bank";
        return false;
    }
    return true;
}

const MenuListEntry* MenuListBank_Entries(const void* bank, uint32_t size, uint32_t* count) {
    *count = 0;
    if (bank == nullptr || size < sizeof(MenuListBankRecord)) return nullptr;
    const auto* record = static_cast<const MenuListBankRecord*>(bank);
    // The count is filled in only past this test, so a null list always comes with 0.
    if (record->entries.IsNull()) return nullptr;
    *count = record->entryCount;
    return record->entries.Get();
}
