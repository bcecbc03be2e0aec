/*
 * Builds player bank sections by laying out a default object definition, then a bank record it
 * references, then the entry array the record references. The plain builders share one template
 * and differ in entry type and, for characters, in the record's field offsets. The treasure
 * overload repeats that sequence itself because its entries carry references of their own.
 */
#include "datagen/player_bank_writer.h"

#include <cstddef>

#include "datagen/object_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

namespace {

// countAt and entriesAt are offsets within the record and must fit inside a PlayerBankRecord, the
// size reserved whatever the entry type.
template <class Entry>
ResSectionSpec BankSection(uint32_t id, const std::vector<Entry>& entries, uint32_t countAt, uint32_t entriesAt) {
    SectionLayout layout;
    // Goes first because kPlayerBankRecordOffset is used below as an absolute offset into the
    // definition.
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t record = layout.Reserve(sizeof(PlayerBankRecord));
    layout.Ref(kPlayerBankRecordOffset, record);
    // The count is stored in 16 bits, so a list may hold at most 65535 entries.
    layout.Put(record + countAt, static_cast<uint16_t>(entries.size()));
    if (!entries.empty()) layout.Ref(record + entriesAt, layout.AddArray(entries));
    return layout.Section(11, id);
}

}  // namespace

ResSectionSpec BuildPlayerCharacterBankSection(uint32_t id, const std::vector<PlayerCharacterEntry>& entries) {
    return BankSection(id, entries, offsetof(PlayerCharacterBankRecord, count),
                       offsetof(PlayerCharacterBankRecord, entries));
}
ResSectionSpec BuildPlayerWeaponBankSection(uint32_t id, const std::vector<PlayerWeaponEntry>& entries) {
    return BankSection(id, entries, offsetof(PlayerBankRecord, count), offsetof(PlayerBankRecord, entries));
}
ResSectionSpec BuildPlayerTreasureBankSection(uint32_t id, const std::vector<PlayerTreasureEntry>& entries) {
    return BankSection(id, entries, offsetof(PlayerBankRecord, count), offsetof(PlayerBankRecord, entries));
}

ResSectionSpec BuildPlayerTreasureBankSection(uint32_t id, const std::vector<PlayerTreasureEntry>& entries,
                                              const std::vector<std::vector<PlayerAmmoModifier>>& modifiers) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t record = layout.Reserve(sizeof(PlayerBankRecord));
    layout.Ref(kPlayerBankRecordOffset, record);
    layout.Put(record + offsetof(PlayerBankRecord, count), static_cast<uint16_t>(entries.size()));
    // With no entries, any modifier lists are ignored.
    if (entries.empty()) return layout.Section(11, id);
    // Copied so that modifier counts can be set before the array is written.
    std::vector<PlayerTreasureEntry> laid = entries;
    for (size_t i = 0; i < laid.size() && i < modifiers.size(); ++i)
        if (!modifiers[i].empty()) laid[i].modifierCount = static_cast<uint32_t>(modifiers[i].size());
    const uint32_t at = layout.AddArray(laid);
    layout.Ref(record + offsetof(PlayerBankRecord, entries), at);
    // References need the array's position, hence a second pass; entry 2's slot is at + 2 *
    // sizeof(PlayerTreasureEntry) plus the field offset.
    for (size_t i = 0; i < laid.size() && i < modifiers.size(); ++i)
        if (!modifiers[i].empty())
            layout.Ref(at + static_cast<uint32_t>(i * sizeof(PlayerTreasureEntry)) + offsetof(PlayerTreasureEntry, modifiers),
                       layout.AddArray(modifiers[i]));
    return layout.Section(11, id);
}

}  // namespace datagen
