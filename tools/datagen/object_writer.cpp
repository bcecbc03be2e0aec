#include "datagen/object_writer.h"

#include <cstddef>

namespace datagen {

namespace {

// Appends an array and references it from the slot at `patch`; nothing for an
// empty array (the slot stays 0).
template <class T>
void RefArray(SectionLayout& layout, uint32_t patch, const std::vector<T>& items, uint32_t align = 4) {
    if (items.empty()) return;
    layout.Ref(patch, layout.AddArray(items, align));
}

}  // namespace

void LayoutObjectDefinition(SectionLayout& layout, const ObjectDefinitionSpec& spec) {
    const uint32_t base = layout.Reserve(sizeof(ObjectDefinition));
    ObjectDefinition def{};
    def.modelCount = static_cast<int16_t>(spec.modelSlots.size());
    def.animCount = spec.animCount;
    def.remapCount = static_cast<uint32_t>(spec.remaps.size());
    def.sharedRefCount = static_cast<uint32_t>(spec.sharedRefs.size());
    def.scaleValues[0] = spec.scaleValues[0];
    def.scaleValues[1] = spec.scaleValues[1];
    for (int i = 0; i < 3; ++i) def.options[i] = spec.options[i];
    def.value16 = spec.value16;
    def.value32 = spec.value32;
    def.slot = spec.slot;
    def.secondResourceCount = static_cast<uint32_t>(spec.secondResources.size());
    def.pairCount = static_cast<uint32_t>(spec.pairs.size());
    def.pointSetCount = static_cast<uint32_t>(spec.pointSets.size());
    def.idRecord46Count = static_cast<uint32_t>(spec.idRecords46.size());
    def.idListCount = static_cast<uint32_t>(spec.idLists.size());
    for (size_t t = 0; t < spec.idTables.size() && t < kObjectFixedIdTables; ++t) {
        def.idTables[t].count = static_cast<uint16_t>(spec.idTables[t].ids.size());
        def.idTables[t].stride = spec.idTables[t].stride;
        def.idTables[t].idOffset = spec.idTables[t].idOffset;
    }
    layout.Put(base, def);
    auto at = [base](size_t member) { return base + static_cast<uint32_t>(member); };

    if (spec.withBlock) {
        ObjectDefinitionBlock block{};
        block.flags = spec.flags;
        block.flags2 = spec.flags2;
        block.scale[0] = block.scale[1] = block.scale[2] = 1.0f;
        block.defaultAnim = -1;
        block.defaultFade = 1.0f;
        layout.Ref(at(offsetof(ObjectDefinition, block)), layout.AddRecord(block));
    }
    if (spec.ambience) {
        AmbienceFamilyData data{};
        data.header.familyId = kObjectFamilyAmbience;
        data.header.tag = kObjectFamilyTag;
        data.settings = *spec.ambience;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(data));
    } else if (spec.family) {
        ObjectFamilyHeader header{};
        header.familyId = *spec.family;
        header.tag = kObjectFamilyTag;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(header));
    }
    if (!spec.modelSlots.empty()) {
        std::vector<uint32_t> records;
        for (const ObjectModelSpec& m : spec.modelRecords) {
            ObjectModelHeader header{m.version, m.flags, m.segmentCount, m.animCount};
            records.push_back(layout.AddRecord(header));
        }
        const uint32_t slots = layout.Reserve(4 * spec.modelSlots.size());
        layout.Ref(at(offsetof(ObjectDefinition, models)), slots);
        for (size_t s = 0; s < spec.modelSlots.size(); ++s) {
            const int32_t r = spec.modelSlots[s];
            if (r >= 0 && static_cast<size_t>(r) < records.size())
                layout.Ref(slots + 4 * static_cast<uint32_t>(s), records[static_cast<size_t>(r)]);
        }
    }
    if (spec.animCount > 0) {
        std::vector<ObjectAnimEntry> anims(static_cast<size_t>(spec.animCount));
        for (size_t a = 0; a < anims.size(); ++a) anims[a] = {static_cast<int32_t>(a), 0, 0, 1.0f};
        RefArray(layout, at(offsetof(ObjectDefinition, anims)), anims);
    }
    if (!spec.remaps.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectAnimRemapList) * spec.remaps.size());
        layout.Ref(at(offsetof(ObjectDefinition, remaps)), lists);
        for (size_t r = 0; r < spec.remaps.size(); ++r) {
            const uint32_t list = lists + static_cast<uint32_t>(r * sizeof(ObjectAnimRemapList));
            layout.Put(list, static_cast<uint32_t>(spec.remaps[r].size()));
            RefArray(layout, list + 4, spec.remaps[r]);
        }
    }
    RefArray(layout, at(offsetof(ObjectDefinition, sharedRefs)), spec.sharedRefs, 2);
    if (spec.withEvents || !spec.events.empty()) {
        std::vector<uint16_t> words = spec.events;
        if (spec.endEvents) words.push_back(kObjectEventEnd);
        RefArray(layout, at(offsetof(ObjectDefinition, events)), words, 2);
    }
    if (!spec.dependencies.empty()) {
        std::vector<uint16_t> ids = spec.dependencies;
        if (spec.endDependencies) ids.push_back(0);
        RefArray(layout, at(offsetof(ObjectDefinition, dependencies)), ids, 2);
    }
    if (!spec.spawnIds.empty()) {
        std::vector<uint16_t> ids = spec.spawnIds;
        ids.push_back(0);
        RefArray(layout, at(offsetof(ObjectDefinition, spawnIds)), ids, 2);
    }
    RefArray(layout, at(offsetof(ObjectDefinition, secondResources)), spec.secondResources);
    RefArray(layout, at(offsetof(ObjectDefinition, pairs)), spec.pairs);
    std::vector<PointConstraintSet> sets = spec.pointSets;
    for (size_t i = 0; i < sets.size() && i < spec.pointSetPoints.size(); ++i)
        sets[i].pointCount = static_cast<uint16_t>(spec.pointSetPoints[i].size());
    if (!sets.empty()) {
        const uint32_t setsAt = layout.AddArray(sets);
        layout.Ref(at(offsetof(ObjectDefinition, pointSets)), setsAt);
        for (size_t i = 0; i < sets.size() && i < spec.pointSetPoints.size(); ++i) {
            if (spec.pointSetPoints[i].empty()) continue;
            const uint32_t set = setsAt + static_cast<uint32_t>(i * sizeof(PointConstraintSet));
            layout.Ref(set + offsetof(PointConstraintSet, points), layout.AddArray(spec.pointSetPoints[i]));
        }
    }
    for (size_t t = 0; t < spec.idTables.size() && t < kObjectFixedIdTables; ++t) {
        const ObjectIdTableSpec& table = spec.idTables[t];
        if (table.ids.empty()) continue;
        const uint32_t records = layout.Reserve(size_t{table.stride} * table.ids.size(), 2);
        for (size_t i = 0; i < table.ids.size(); ++i)
            layout.Put(records + static_cast<uint32_t>(i * table.stride + table.idOffset), table.ids[i]);
        layout.Ref(at(offsetof(ObjectDefinition, idTables) + t * sizeof(ObjectIdRecordTable) +
                      offsetof(ObjectIdRecordTable, records)),
                   records);
    }
    if (!spec.idRecords46.empty()) {
        std::vector<ObjectIdRecord46> records(spec.idRecords46.size());
        for (size_t i = 0; i < records.size(); ++i) records[i].words[0] = spec.idRecords46[i];
        RefArray(layout, at(offsetof(ObjectDefinition, idRecords46)), records);
    }
    if (!spec.idLists.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectIdList) * spec.idLists.size());
        layout.Ref(at(offsetof(ObjectDefinition, idLists)), lists);
        for (size_t l = 0; l < spec.idLists.size(); ++l) {
            const uint32_t list = lists + static_cast<uint32_t>(l * sizeof(ObjectIdList));
            layout.Put(list, static_cast<uint16_t>(spec.idLists[l].size()));
            RefArray(layout, list + 4, spec.idLists[l], 2);
        }
    }
}

ResSectionSpec BuildObjectSection(uint32_t id, const ObjectDefinitionSpec& spec) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, spec);
    return layout.Section(11, id);
}

ResSectionSpec BuildGeneralBankSection(uint32_t id, const GeneralBankSpec& spec) {
    SectionLayout layout;
    // The bank's own words sit between the definition and the binding table, so
    // the definition's records go behind the whole bank record.
    const uint32_t base = layout.Reserve(sizeof(GeneralBankRecord));
    SectionLayout definition;
    LayoutObjectDefinition(definition, spec.definition);
    // Move the definition's own records behind the bank record.
    const Bytes& defBytes = definition.Data();
    const uint32_t records = layout.Add(defBytes.data() + sizeof(ObjectDefinition),
                                        defBytes.size() - sizeof(ObjectDefinition), 4);
    const uint32_t shift = records - static_cast<uint32_t>(sizeof(ObjectDefinition));
    std::memcpy(layout.Data().data() + base, defBytes.data(), sizeof(ObjectDefinition));
    for (const ResSectionSpec::Local& f : definition.Fixups()) {
        const uint32_t patch = f.patchOffset < sizeof(ObjectDefinition) ? f.patchOffset : f.patchOffset + shift;
        layout.Ref(patch, f.targetOffset + shift);
    }
    layout.Put(base + offsetof(GeneralBankRecord, fontCount), static_cast<uint32_t>(spec.fontIds.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, fontIds), spec.fontIds);
    layout.Put(base + offsetof(GeneralBankRecord, gameGlobalsClassId), spec.gameGlobalsClassId);
    layout.Put(base + offsetof(GeneralBankRecord, unitClassId), spec.unitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, instanceClassId), spec.instanceClassId);
    layout.Put(base + offsetof(GeneralBankRecord, gameBaseClassId), spec.gameBaseClassId);
    layout.Put(base + offsetof(GeneralBankRecord, uiScreenClassId), spec.uiScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, rewardTableDataId), spec.rewardTableDataId);
    layout.Put(base + offsetof(GeneralBankRecord, frontEndScreenClassId), spec.frontEndScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, defaultUnitClassId), spec.defaultUnitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, startupFunctionId), spec.startupFunctionId);

    const uint32_t binding = base + offsetof(GeneralBankRecord, binding);
    layout.Put(binding + offsetof(BindingTableHeader, entryCount), spec.bindingEntryCount);
    layout.Put(binding + offsetof(BindingTableHeader, conditionCount), spec.bindingConditionCount);
    if (spec.bindingEntryCount)
        layout.Ref(binding + offsetof(BindingTableHeader, entries),
                   layout.Reserve(size_t{kBindingEntrySize} * spec.bindingEntryCount));
    if (spec.bindingConditionCount)
        layout.Ref(binding + offsetof(BindingTableHeader, conditions),
                   layout.Reserve(size_t{kBindingConditionSize} * spec.bindingConditionCount));
    // One binding table: table 0 at byte 512.
    const uint32_t tables = layout.Reserve(4);
    layout.Ref(tables, binding);
    layout.Ref(base + offsetof(ObjectDefinition, ownTables), tables);
    layout.Put(base + offsetof(GeneralBankRecord, bindingTableCount), uint32_t{1});
    return layout.Section(11, id);
}

}  // namespace datagen

namespace datagen {

AmbienceRecord DemoAmbience() {
    AmbienceRecord a{};
    a.colour = 0x00B0A090;
    a.intensity = 1.0f;
    a.radius = 2000.0f;
    a.distance = 300.0f;
    a.height = 400.0f;
    a.fallFactor = 0.5f;
    a.fadeInRate = 16.0f;
    a.depthLifeFactor = 0.01f;
    // A flash that rises and falls, then the end of the table.
    const int16_t flash[] = {1024, 4096, 2048, 1024, 512, 0};
    for (int32_t i = 0; i < kFlashPatternEntries; ++i) a.flashPatterns[i] = -1;
    for (size_t i = 0; i < sizeof flash / sizeof flash[0]; ++i) a.flashPatterns[i] = flash[i];
    return a;
}

}  // namespace datagen
