#include "datagen/player_bank_writer.h"

#include <cstddef>

#include "datagen/object_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

namespace {

template <class Entry>
ResSectionSpec BankSection(uint32_t id, const std::vector<Entry>& entries, uint32_t countAt, uint32_t entriesAt) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t record = layout.Reserve(sizeof(PlayerBankRecord));
    layout.Ref(kPlayerBankRecordOffset, record);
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

}  // namespace datagen
