// The global banks whose records start with an object definition: the online
// data bank, the menu list bank and the general bank.
#include "datagen/object_writer_internal.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {
// A bank record that starts with an object definition: the bank's own words
// follow the definition, so the definition's records go behind the whole
// record. Returns the record's offset (0).
uint32_t LayoutBankRecord(SectionLayout& layout, size_t recordSize, const ObjectDefinitionSpec& spec) {
    // Reserved first so that the bank's record sits at the front; whatever the definition refers
    // to is added behind it.
    const uint32_t base = layout.Reserve(recordSize);
    // The definition is laid out on its own, where its records follow it directly. It must start
    // at byte 0 there, since the copies below split the bytes at sizeof(ObjectDefinition).
    SectionLayout definition;
    LayoutObjectDefinition(definition, spec);
    const Bytes& defBytes = definition.Data();
    const uint32_t records = layout.Add(defBytes.data() + sizeof(ObjectDefinition),
                                        defBytes.size() - sizeof(ObjectDefinition), 4);
    // How far the definition's records moved. If the definition took 100 bytes and its records
    // landed at 160, the shift is 60, and a record once at 108 is now at 168.
    const uint32_t shift = records - static_cast<uint32_t>(sizeof(ObjectDefinition));
    // Overwrites the front of the reserved record, so callers may put their own words only after
    // this function returns. The buffer is fetched again here, as adding the records may have
    // moved it.
    std::memcpy(layout.Data().data() + base, defBytes.data(), sizeof(ObjectDefinition));
    for (const ResSectionSpec::Local& f : definition.Fixups()) {
        // A reference stored in the definition itself stays where it is, while one stored in a
        // moved record moves along. Targets are shifted without a test, so each one must lie
        // behind the definition.
        const uint32_t patch = f.patchOffset < sizeof(ObjectDefinition) ? f.patchOffset : f.patchOffset + shift;
        layout.Ref(patch, f.targetOffset + shift);
    }
    return base;
}
}  // namespace

ResSectionSpec BuildOnlineDataBankSection(uint32_t id, const std::vector<DeathResetEntry>& deathResets,
                                          const std::vector<UberOnlineSpec>& uberObjects,
                                          uint16_t contentPackObjectId, const OnlineDataBankTextIds& texts) {
    SectionLayout layout;
    // Three record types are used as views of the same bytes from `base`. The space is reserved by
    // the text record's size, so the fields written through the other two must lie within it.
    const uint32_t base = LayoutBankRecord(layout, sizeof(OnlineDataBankTextRecord), ObjectDefinitionSpec{});
    layout.Put(base + offsetof(OnlineDataBankTextRecord, texts), texts);
    layout.Put(base + offsetof(OnlineDataBankRecord, deathResetCount), static_cast<uint32_t>(deathResets.size()));
    RefArray(layout, base + offsetof(OnlineDataBankRecord, deathResets), deathResets);
    std::vector<UberOnlineObjectEntry> entries;
    for (const UberOnlineSpec& u : uberObjects) {
        UberOnlineObjectEntry e = u.entry;
        // The count comes from the sections really given and replaces whatever the caller left in
        // the entry, so count and array agree.
        e.sectionCount = static_cast<uint32_t>(u.sections.size());
        entries.push_back(e);
    }
    layout.Put(base + offsetof(OnlineDataBankUberRecord, uberObjectCount), static_cast<uint32_t>(entries.size()));
    layout.Put(base + offsetof(OnlineDataBankUberRecord, contentPackObjectId), contentPackObjectId);
    if (!entries.empty()) {
        // The entries go in as one array before any sections, because each section reference is
        // patched at a place inside that array: entry i starts i times the entry size behind `at`.
        const uint32_t at = layout.AddArray(entries);
        layout.Ref(base + offsetof(OnlineDataBankUberRecord, uberObjects), at);
        for (size_t i = 0; i < uberObjects.size(); ++i)
            if (!uberObjects[i].sections.empty())
                layout.Ref(at + static_cast<uint32_t>(i * sizeof(UberOnlineObjectEntry)) +
                               offsetof(UberOnlineObjectEntry, sections),
                           layout.AddArray(uberObjects[i].sections));
    }
    return layout.Section(11, id);
}

// Starts from a default object definition, so the caller supplies only the entries; their count is
// taken from the same vector as the array.
ResSectionSpec BuildMenuListBankSection(uint32_t id, const std::vector<MenuListEntry>& entries) {
    SectionLayout layout;
    const uint32_t base = LayoutBankRecord(layout, sizeof(MenuListBankRecord), ObjectDefinitionSpec{});
    layout.Put(base + offsetof(MenuListBankRecord, entryCount), static_cast<uint32_t>(entries.size()));
    RefArray(layout, base + offsetof(MenuListBankRecord, entries), entries);
    return layout.Section(11, id);
}

// Unlike the other two banks, this one takes its object definition from the caller. The definition
// goes in first and the bank's fields are then written over the reserved record, with
// variable-sized data appended behind and reached by reference.
ResSectionSpec BuildGeneralBankSection(uint32_t id, const GeneralBankSpec& spec) {
    SectionLayout layout;
    const uint32_t base = LayoutBankRecord(layout, sizeof(GeneralBankRecord), spec.definition);
    layout.Put(base + offsetof(GeneralBankRecord, fontCount), static_cast<uint32_t>(spec.fontIds.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, fontIds), spec.fontIds);
    layout.Put(base + offsetof(GeneralBankRecord, viewportLayoutCount),
               static_cast<uint32_t>(spec.viewportLayout.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, viewportLayout), spec.viewportLayout);
    layout.Put(base + offsetof(GeneralBankRecord, gameGlobalsClassId), spec.gameGlobalsClassId);
    layout.Put(base + offsetof(GeneralBankRecord, confirmCountdownTextId), spec.confirmCountdownTextId);
    layout.Put(base + offsetof(GeneralBankRecord, antialiasingOffTextId), spec.antialiasingOffTextId);
    // Eight ids two bytes apart, the last one 14 bytes into the field.
    for (uint32_t k = 0; k < 8; ++k)
        layout.Put(base + offsetof(GeneralBankRecord, qualityLevelTextIds) + 2 * k, spec.qualityLevelTextIds[k]);
    layout.Put(base + offsetof(GeneralBankRecord, defaultControllerTextId), spec.defaultControllerTextId);
    layout.Put(base + offsetof(GeneralBankRecord, defaultSaveNameTextId), spec.defaultSaveNameTextId);
    layout.Put(base + offsetof(GeneralBankRecord, unitClassId), spec.unitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, instanceClassId), spec.instanceClassId);
    layout.Put(base + offsetof(GeneralBankRecord, gameBaseClassId), spec.gameBaseClassId);
    layout.Put(base + offsetof(GeneralBankRecord, uiScreenClassId), spec.uiScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, puppetClassId), spec.puppetClassId);
    layout.Put(base + offsetof(GeneralBankRecord, puppetEventIndex), spec.puppetEventIndex);
    layout.Put(base + offsetof(GeneralBankRecord, rewardTableDataId), spec.rewardTableDataId);
    layout.Put(base + offsetof(GeneralBankRecord, frontEndScreenClassId), spec.frontEndScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, hudMenuScreenClassId), spec.hudMenuScreenClassId);
    // Twelve ids four bytes apart, counted from loadScreenClassId; the last lands 44 bytes behind
    // that field's start, so the record's layout there must keep them adjacent.
    for (uint32_t k = 0; k < 12; ++k)
        layout.Put(base + offsetof(GeneralBankRecord, loadScreenClassId) + 4 * k, spec.screenClassIds[k]);
    layout.Put(base + offsetof(GeneralBankRecord, defaultUnitClassId), spec.defaultUnitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, startupFunctionId), spec.startupFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, popupScreenClassId), spec.popupScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, popupSetupFunctionId), spec.popupSetupFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, popupValueFunctionId), spec.popupValueFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, cameraCurveTableId), spec.cameraCurveTableId);
    layout.Put(base + offsetof(GeneralBankRecord, cameraCoopSeparationLimit), spec.cameraCoopSeparationLimit);
    layout.Put(base + offsetof(GeneralBankRecord, cameraLookAheadLength), spec.cameraLookAheadLength);
    layout.Put(base + offsetof(GeneralBankRecord, cameraLookAheadTimeLimit), spec.cameraLookAheadTimeLimit);
    std::vector<GeneralBankModeEntry> modes(spec.modes.size(), GeneralBankModeEntry{});
    for (size_t i = 0; i < modes.size(); ++i) {
        modes[i].mode = spec.modes[i];
        // The text ids may be fewer than the modes: with three modes and one text id, the second
        // and third entries keep their default text. Text ids beyond the modes are ignored.
        if (i < spec.modeTextIds.size()) modes[i].textId = spec.modeTextIds[i];
    }
    layout.Put(base + offsetof(GeneralBankRecord, gameDataFlags), spec.gameDataFlags);
    layout.Put(base + offsetof(GeneralBankRecord, modeCount), static_cast<uint32_t>(modes.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, modes), modes);
    if (!spec.difficulty.empty()) {
        // All entries are reserved in one piece because they are addressed by index from
        // `entries`. The variant and limit arrays added inside the loop therefore land behind the
        // whole block, not between two entries.
        const uint32_t entries =
            layout.Reserve(sizeof(GeneralBankDifficultyEntry) * spec.difficulty.size());
        for (size_t i = 0; i < spec.difficulty.size(); ++i) {
            const uint32_t entry = entries + static_cast<uint32_t>(i * sizeof(GeneralBankDifficultyEntry));
            layout.Put(entry + offsetof(GeneralBankDifficultyEntry, variantCount),
                       static_cast<uint32_t>(spec.difficulty[i].size()));
            RefArray(layout, entry + offsetof(GeneralBankDifficultyEntry, variants), spec.difficulty[i]);
            // Slot limits are optional per difficulty, and their list may be shorter than the
            // difficulty list. Where there are none, neither count nor reference is written.
            if (i < spec.difficultySlotLimits.size() && !spec.difficultySlotLimits[i].empty()) {
                layout.Put(entry + offsetof(GeneralBankDifficultyEntry, slotLimitCount),
                           static_cast<uint32_t>(spec.difficultySlotLimits[i].size()));
                RefArray(layout, entry + offsetof(GeneralBankDifficultyEntry, slotLimits), spec.difficultySlotLimits[i]);
            }
        }
        layout.Ref(base + offsetof(GeneralBankRecord, difficulty), entries);
    }
    // Written outside the test, so an empty list gets count 0 and no reference.
    layout.Put(base + offsetof(GeneralBankRecord, difficultyCount), static_cast<uint32_t>(spec.difficulty.size()));

    // The binding table's header is part of the bank record itself, so its fields are addressed
    // from here; only its entries and conditions are separate arrays.
    const uint32_t binding = base + offsetof(GeneralBankRecord, binding);
    layout.Put(binding + offsetof(BindingTableHeader, entryCount), static_cast<uint32_t>(spec.binding.entries.size()));
    layout.Put(binding + offsetof(BindingTableHeader, conditionCount),
               static_cast<uint32_t>(spec.binding.conditions.size()));
    RefArray(layout, binding + offsetof(BindingTableHeader, entries), spec.binding.entries);
    RefArray(layout, binding + offsetof(BindingTableHeader, conditions), spec.binding.conditions);
    // One binding table: table 0 at byte 512.
    const uint32_t tables = layout.Reserve(4);
    // Two steps lead to the table: the definition's ownTables refers to this one-slot list, and
    // the slot refers to the header inside the record. The count of 1 below has to match the
    // number of slots reserved.
    layout.Ref(tables, binding);
    // Patches the definition at the front of the record, which is in place since LayoutBankRecord
    // returned.
    layout.Ref(base + offsetof(ObjectDefinition, ownTables), tables);
    layout.Put(base + offsetof(GeneralBankRecord, bindingTableCount), uint32_t{1});
    return layout.Section(11, id);
}

}  // namespace datagen
