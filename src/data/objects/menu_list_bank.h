// The menu list bank's record: the object definition data of the object
// "menulistbank" (its object-loaded steps run over the definition words),
// followed by the list that binds menu ids to the script classes of their
// screens. The demo builder writes it from this header and the game reads
// it; this is the one definition.
//
// Layout rules: little-endian, fixed width; the list reference is a Ref32
// written by a table-0 fixup of the same section. A bank too short for the
// list words holds no list; a list that leaves the section is corrupt
// (MenuListBank_Check). The entries' values are not checked here: the screen
// table skips a menu id outside 0-53, and a class id that names no loaded
// type leaves that menu without a screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"

// {menu id, script type id (a resource id)}.
struct MenuListEntry {
    int32_t menuId;
    int32_t scriptTypeId;
};
static_assert(sizeof(MenuListEntry) == 8);

struct MenuListBankRecord {
    ObjectDefinition definition;            // 0
    uint32_t entryCount;                    // 164
    qel::Ref32<MenuListEntry> entries;      // 168: [entryCount]
};
static_assert(offsetof(MenuListBankRecord, entryCount) == 164);
static_assert(offsetof(MenuListBankRecord, entries) == 168);
static_assert(sizeof(MenuListBankRecord) == 172);

// Checks a fixed-up bank of `size` bytes at `bank` (in the arena): the list
// lies inside it. A bank shorter than the record has no list and passes.
// False with `why` set ("menu list outside the bank").
bool MenuListBank_Check(const void* bank, uint32_t size, std::string* why);
// The bank's entries and their count; null and 0 for a bank without a list.
// Only for a bank that passed the check.
const MenuListEntry* MenuListBank_Entries(const void* bank, uint32_t size, uint32_t* count);
