/*
 * Lays out a complete object definition as one resource section, and packs animation event lists
 * into bytes. BuildObjectSection starts an empty SectionLayout and hands it to
 * LayoutObjectDefinition, which places the definition first, then the optional block, one family
 * record, the models, the animations and the id lists. The helpers share no state but that layout.
 * Most take a `patch` position, write a record whose counts come from the spec's list sizes, point
 * `patch` at it, then append the lists and point the record at them. Positions are offsets in the
 * section, so a record must be placed before its fields can be referenced. AnimEventListBytes
 * works without a layout and returns plain bytes.
 */
#include "datagen/object_writer.h"
#include "datagen/object_writer_internal.h"

#include "data/objects/object_keyed_table.h"

#include <cstddef>
#include <cstring>

#include "anim/event_list_format.h"
#include "anim/expr_evaluator.h"

namespace datagen {

namespace {

// Writes the descriptors as one array and then each sample's two lists. featureCount is taken from
// the features, while no count is set for the coefficients, so the descriptor's other fields go
// out as the spec gives them and have to fit the coefficient list. Without samples `patch` is left
// alone.
void LayoutPoseSamples(SectionLayout& layout, uint32_t patch, const std::vector<PoseSampleSpec>& samples) {
    if (samples.empty()) return;
    std::vector<PoseSampleDescriptor> descriptors;
    for (const PoseSampleSpec& p : samples) {
        PoseSampleDescriptor d = p.descriptor;
        d.featureCount = static_cast<int32_t>(p.features.size());
        descriptors.push_back(d);
    }
    const uint32_t first = layout.AddArray(descriptors);
    layout.Ref(patch, first);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t d = first + static_cast<uint32_t>(i * sizeof(PoseSampleDescriptor));
        RefArray(layout, d + offsetof(PoseSampleDescriptor, features), samples[i].features);
        RefArray(layout, d + offsetof(PoseSampleDescriptor, coefficients), samples[i].coefficients);
    }
}

// Writes the setup record and then three separate two-level tables: configurations listing groups,
// groups listing strands, and collision sets listing colliders. In each, the outer records go in
// as one array with their counts filled in, and the inner lists follow, so the outer records stay
// evenly spaced. Indexes such as defaultConfiguration are passed through without a check against
// the lists.
void LayoutCloth(SectionLayout& layout, uint32_t patch, const ClothSetupSpec& spec) {
    ClothSetupData data{};
    data.defaultConfiguration = spec.defaultConfiguration;
    data.configurationCount = static_cast<uint32_t>(spec.configurations.size());
    data.groupCount = static_cast<uint32_t>(spec.groups.size());
    data.collisionSetCount = static_cast<uint32_t>(spec.collisionSets.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    if (!spec.configurations.empty()) {
        std::vector<ClothConfiguration> configs(spec.configurations.size());
        for (size_t i = 0; i < configs.size(); ++i) configs[i].groupCount = static_cast<uint32_t>(spec.configurations[i].size());
        const uint32_t first = layout.AddArray(configs);
        layout.Ref(at + offsetof(ClothSetupData, configurations), first);
        for (size_t i = 0; i < configs.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothConfiguration) + offsetof(ClothConfiguration, groups)),
                     spec.configurations[i], 2);
    }
    if (!spec.groups.empty()) {
        std::vector<ClothGroup> groups;
        for (const ClothGroupSpec& g : spec.groups) {
            // The group's other settings are kept from the spec and just strandCount is replaced,
            // so a group needs no count of its own in the spec.
            ClothGroup group = g.group;
            group.strandCount = static_cast<uint32_t>(g.strands.size());
            groups.push_back(group);
        }
        const uint32_t first = layout.AddArray(groups);
        layout.Ref(at + offsetof(ClothSetupData, groups), first);
        for (size_t i = 0; i < groups.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothGroup) + offsetof(ClothGroup, strands)),
                     spec.groups[i].strands, 2);
    }
    if (!spec.collisionSets.empty()) {
        std::vector<ClothCollisionSet> sets(spec.collisionSets.size());
        for (size_t i = 0; i < sets.size(); ++i) sets[i].count = static_cast<uint32_t>(spec.collisionSets[i].size());
        const uint32_t first = layout.AddArray(sets);
        layout.Ref(at + offsetof(ClothSetupData, collisionSets), first);
        for (size_t i = 0; i < sets.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothCollisionSet) + offsetof(ClothCollisionSet, colliders)),
                     spec.collisionSets[i]);
    }
}

// Writes the processor block and the four lists it refers to: named slots, requests, programs and
// range lists. It takes the whole definition spec because those lists sit directly in it, and it
// expects the caller to have checked that at least one of them is filled. requestCount and
// rangeListCount are 16-bit, so both lists are limited to 65535 elements.
void LayoutAnimProcessor(SectionLayout& layout, uint32_t patch, const ObjectDefinitionSpec& spec) {
    ObjectAnimProcessorBlock block{};
    block.requestCount = static_cast<uint16_t>(spec.animRequests.size());
    block.rangeListCount = static_cast<uint16_t>(spec.rangeLists.size());
    block.birthProgram = spec.birthProgram;
    block.namedSlotCount = static_cast<uint32_t>(spec.namedSlots.size());
    const uint32_t blockAt = layout.AddRecord(block);
    layout.Ref(patch, blockAt);
    RefArray(layout, blockAt + offsetof(ObjectAnimProcessorBlock, namedSlots), spec.namedSlots, 2);
    if (!spec.animRequests.empty()) {
        // Space for all requests is reserved before the first entry list is added. Adding record
        // and list in turn would put the lists between the requests, and the table could no longer
        // be walked by sizeof(AnimRequest).
        const uint32_t table = layout.Reserve(sizeof(AnimRequest) * spec.animRequests.size());
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, requests), table);
        for (size_t i = 0; i < spec.animRequests.size(); ++i) {
            const auto& r = spec.animRequests[i];
            AnimRequest record;
            // The record is taken over byte for byte, and the fields that depend on memory are
            // then replaced: list A is emptied, list B gets the spec's entries, and the owner flag
            // is cleared.
            std::memcpy(static_cast<void*>(&record), &r.record, sizeof record);
            record.listA = nullptr;
            record.listACount = 0;
            record.listB = nullptr;
            record.listBCount = static_cast<uint32_t>(r.entries.size());
            // The entries live inside the section next to the request, not in a list the request
            // has to own, so the flag must be off whatever the spec's record says. The other flag
            // bits are kept.
            record.flags = static_cast<uint8_t>(record.flags & ~kAnimRequestOwnsList);
            const uint32_t at = table + static_cast<uint32_t>(i * sizeof(AnimRequest));
            layout.Put(at, record);
            RefArray(layout, at + offsetof(AnimRequest, listB), r.entries);
        }
    }
    if (!spec.animPrograms.empty()) {
        // The table starts with a 32-bit count and the program entries follow it, which is where
        // the 4 in the size and in the references below comes from. The block itself is given no
        // program count, so the count has to be here.
        const uint32_t table = layout.Reserve(4 + sizeof(AnimProgramEntry) * spec.animPrograms.size());
        layout.Put(table, static_cast<uint32_t>(spec.animPrograms.size()));
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, programs), table);
        for (size_t i = 0; i < spec.animPrograms.size(); ++i) {
            const auto& program = spec.animPrograms[i];
            AnimProgramHeader header{};
            header.codeWords = static_cast<uint32_t>(program.code.size());
            const uint32_t headerAt = layout.AddRecord(header);
            layout.Ref(table + 4 + static_cast<uint32_t>(i * sizeof(AnimProgramEntry)), headerAt);
            // A program has exactly three entry values, copied into a vector because the layout
            // takes arrays in that form. They and the code words are stored apart from the header;
            // codeWords covers the code alone.
            const std::vector<uint32_t> entries(program.entries, program.entries + 3);
            layout.Ref(headerAt + offsetof(AnimProgramHeader, entries), layout.AddArray(entries));
            layout.Ref(headerAt + offsetof(AnimProgramHeader, code), layout.AddArray(program.code));
        }
    }
    if (!spec.rangeLists.empty()) {
        const uint32_t table = layout.Reserve(4 * spec.rangeLists.size());
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, rangeLists), table);
        for (size_t i = 0; i < spec.rangeLists.size(); ++i) {
            std::vector<AnimBoneRange> list = spec.rangeLists[i];
            // The length of a range list is not stored anywhere in this table, so each list is
            // closed with a kAnimBoneRangeEnd element. A list of two ranges is written as three
            // elements, and an empty one as the end element alone, so every slot of the table has
            // something to refer to.
            list.push_back(AnimBoneRange{0.0f, kAnimBoneRangeEnd, 0});
            layout.Ref(table + 4 * static_cast<uint32_t>(i), layout.AddArray(list, 4));
        }
    }
}

// Writes three flat lists, chains, links and rows, next to each other under one record. They are
// not nested: whatever relation chains and links have must already be expressed in the spec's
// values. The default values and defaultRow are copied without being checked against the rows.
void LayoutBoneChains(SectionLayout& layout, uint32_t patch, const BoneChainSpec& spec) {
    BoneChainData data{};
    data.chainCount = static_cast<uint32_t>(spec.chains.size());
    data.linkCount = static_cast<uint32_t>(spec.links.size());
    data.defaults[0] = spec.defaults[0];
    data.defaults[1] = spec.defaults[1];
    data.defaultRow = spec.defaultRow;
    data.rowCount = static_cast<uint32_t>(spec.rows.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    RefArray(layout, at + offsetof(BoneChainData, chains), spec.chains);
    RefArray(layout, at + offsetof(BoneChainData, links), spec.links, 2);
    RefArray(layout, at + offsetof(BoneChainData, rows), spec.rows);
}

// Writes two independent two-level tables, the groups with their lists and the chains with their
// links. Both are built alike: counts first, then the outer array, then one inner list for each
// element. scratchSize is passed on as given and not worked out from the lists.
void LayoutBoneSprings(SectionLayout& layout, uint32_t patch, const BoneSpringSpec& spec) {
    BoneSpringData data{};
    data.groupCount = static_cast<uint32_t>(spec.groups.size());
    data.scratchSize = spec.scratchSize;
    data.chainCount = static_cast<uint32_t>(spec.chains.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    if (!spec.groups.empty()) {
        std::vector<BoneSpringGroup> groups(spec.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) groups[i].chainCount = static_cast<uint32_t>(spec.groups[i].size());
        const uint32_t first = layout.AddArray(groups);
        layout.Ref(at + offsetof(BoneSpringData, groups), first);
        for (size_t i = 0; i < groups.size(); ++i)
            RefArray(layout,
                     first + static_cast<uint32_t>(i * sizeof(BoneSpringGroup) + offsetof(BoneSpringGroup, chains)),
                     spec.groups[i]);
    }
    if (!spec.chains.empty()) {
        std::vector<BoneSpringChain> chains(spec.chains.size());
        for (size_t i = 0; i < chains.size(); ++i) chains[i].linkCount = static_cast<uint32_t>(spec.chains[i].size());
        const uint32_t first = layout.AddArray(chains);
        layout.Ref(at + offsetof(BoneSpringData, chains), first);
        for (size_t i = 0; i < chains.size(); ++i)
            RefArray(layout,
                     first + static_cast<uint32_t>(i * sizeof(BoneSpringChain) + offsetof(BoneSpringChain, links)),
                     spec.chains[i]);
    }
}

// Writes the limb IK record from the spec's template, then the limbs, the joint limit tables and
// the exclusion sets, each an outer array followed by its inner lists. The template's four
// pointers are cleared first and its three counts replaced, so a part the spec leaves out ends up
// as null with a count of zero.
void LayoutLimbIK(SectionLayout& layout, uint32_t patch, const LimbIKSpec& spec) {
    LimbIKData data = spec.record;
    data.turnSpeed = nullptr;
    data.limbs = nullptr;
    data.limitTables = nullptr;
    data.exclusionSets = nullptr;
    data.limbCount = static_cast<int32_t>(spec.limbs.size());
    data.limitTableCount = static_cast<int32_t>(spec.limitTables.size());
    data.exclusionSetCount = static_cast<int32_t>(spec.exclusionSets.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    // The turn speed is stored as a separate float behind a reference. Zero or a negative value
    // writes no float and leaves the reference null, so the record can say that there is no turn
    // speed.
    if (spec.turnSpeed > 0.0f) layout.Ref(at + offsetof(LimbIKData, turnSpeed), layout.AddRecord(spec.turnSpeed));
    if (!spec.limbs.empty()) {
        std::vector<LimbIKDefinition> limbs;
        for (const LimbIKSpec::Limb& l : spec.limbs) {
            LimbIKDefinition d = l.record;
            d.entries = nullptr;
            d.entryCount = static_cast<int32_t>(l.entries.size());
            limbs.push_back(d);
        }
        const uint32_t first = layout.AddArray(limbs);
        layout.Ref(at + offsetof(LimbIKData, limbs), first);
        // The reference is put at the very start of each limb definition, with no member offset
        // added. This relies on the entry list being the first member of LimbIKDefinition; the
        // limit tables and exclusion sets below rely on the same for their lists. Moving those
        // members means changing these positions too.
        for (size_t i = 0; i < limbs.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(LimbIKDefinition)), spec.limbs[i].entries);
    }
    if (!spec.limitTables.empty()) {
        std::vector<JointLimitTable> tables(spec.limitTables.size());
        for (size_t i = 0; i < tables.size(); ++i) tables[i].count = static_cast<int32_t>(spec.limitTables[i].size());
        const uint32_t first = layout.AddArray(tables);
        layout.Ref(at + offsetof(LimbIKData, limitTables), first);
        for (size_t i = 0; i < tables.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(JointLimitTable)), spec.limitTables[i]);
    }
    if (!spec.exclusionSets.empty()) {
        std::vector<LimbExclusionSet> sets(spec.exclusionSets.size());
        for (size_t i = 0; i < sets.size(); ++i) sets[i].count = static_cast<int32_t>(spec.exclusionSets[i].size());
        const uint32_t first = layout.AddArray(sets);
        layout.Ref(at + offsetof(LimbIKData, exclusionSets), first);
        for (size_t i = 0; i < sets.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(LimbExclusionSet)), spec.exclusionSets[i]);
    }
}

// Writes the lock block and its definitions. The block is written and referenced even for an empty
// list, with a definitionCount of 0; the caller here skips the call in that case, so an object
// without locks gets no block.
void LayoutLimbLocks(SectionLayout& layout, uint32_t patch, const std::vector<LimbLockSpec>& spec) {
    LimbLockBlock block{};
    block.definitionCount = static_cast<uint32_t>(spec.size());
    const uint32_t at = layout.AddRecord(block);
    layout.Ref(patch, at);
    std::vector<LimbLockDefinition> definitions;
    for (const LimbLockSpec& l : spec) {
        LimbLockDefinition d = l.record;
        // Both pointers of the template are dropped and both counts replaced, so that the
        // definition describes just the two lists added below. The counts are 16-bit, which limits
        // each list to 65535 elements.
        d.blendOutLimbs = nullptr;
        d.triggers = nullptr;
        d.blendOutLimbCount = static_cast<uint16_t>(l.blendOutLimbs.size());
        d.triggerCount = static_cast<uint16_t>(l.triggers.size());
        definitions.push_back(d);
    }
    if (definitions.empty()) return;
    const uint32_t first = layout.AddArray(definitions);
    layout.Ref(at + offsetof(LimbLockBlock, definitions), first);
    for (size_t i = 0; i < definitions.size(); ++i) {
        const uint32_t d = first + static_cast<uint32_t>(i * sizeof(LimbLockDefinition));
        RefArray(layout, d + offsetof(LimbLockDefinition, blendOutLimbs), spec[i].blendOutLimbs);
        RefArray(layout, d + offsetof(LimbLockDefinition, triggers), spec[i].triggers);
    }
}

// Writes the ragdoll descriptions as one array with their bones behind it. There is no record in
// between to hold a count, so `patch` refers straight to the first description, and the number of
// them is the ragdollCount that LayoutObjectDefinition puts in the block. The list must not be
// empty, which the caller checks.
void LayoutRagdolls(SectionLayout& layout, uint32_t patch, const std::vector<ObjectDefinitionSpec::Ragdoll>& spec) {
    std::vector<RagdollDescription> records;
    for (const ObjectDefinitionSpec::Ragdoll& r : spec) {
        RagdollDescription d = r.record;
        d.bones = nullptr;
        d.boneCount = static_cast<int32_t>(r.bones.size());
        records.push_back(d);
    }
    const uint32_t first = layout.AddArray(records);
    layout.Ref(patch, first);
    for (size_t i = 0; i < spec.size(); ++i)
        RefArray(layout, first + static_cast<uint32_t>(i * sizeof(RagdollDescription) + offsetof(RagdollDescription, bones)),
                 spec[i].bones);
}

// Writes the effect tables and then the byte lists that single rows refer to. The tables must come
// first, since a row's reference is given as a byte offset into its table and needs the table's
// position. `starts` and `emitters` keep those positions for the two loops at the end.
void LayoutEffectTables(SectionLayout& layout, uint32_t patch, const ObjectDefinitionSpec::EffectTables& spec) {
    FxEffectTableBlock block{};
    block.mapCount = static_cast<uint16_t>(spec.map.size());
    block.emitterCount = static_cast<uint16_t>(spec.emitters.size());
    // The fields are raw bytes, so the number of rows is the byte count divided by the row size;
    // bytes beyond the last whole row are not counted.
    block.fieldCount = static_cast<uint16_t>(spec.fields.size() / kFxFieldRowSize);
    const uint32_t at = layout.AddRecord(block);
    layout.Ref(patch, at);
    RefArray(layout, at + offsetof(FxEffectTableBlock, map), spec.map);
    uint32_t emitters = 0;
    if (!spec.emitters.empty()) {
        emitters = layout.AddArray(spec.emitters, 4);
        layout.Ref(at + offsetof(FxEffectTableBlock, emitters), emitters);
    }
    RefArray(layout, at + offsetof(FxEffectTableBlock, fields), spec.fields);
    // The order here gives rowTables its meaning: index 0 is the trails, 1 the glows, and so on to
    // 7, the spreads. Reordering this list would send a spec's rows to the wrong field without any
    // error.
    const size_t slots[8] = {offsetof(FxEffectTableBlock, trails), offsetof(FxEffectTableBlock, glows),
                             offsetof(FxEffectTableBlock, beams),  offsetof(FxEffectTableBlock, rings),
                             offsetof(FxEffectTableBlock, pulses), offsetof(FxEffectTableBlock, lights),
                             offsetof(FxEffectTableBlock, fades),  offsetof(FxEffectTableBlock, spreads)};
    uint32_t starts[8] = {};
    for (int k = 0; k < 8; ++k) {
        if (spec.rowTables[k].empty()) continue;
        starts[k] = layout.AddArray(spec.rowTables[k]);
        layout.Ref(at + static_cast<uint32_t>(slots[k]), starts[k]);
    }
    for (const ObjectDefinitionSpec::EffectTables::RowList& list : spec.rowLists) {
        // A list is dropped without notice if it names no existing table, if that table has no
        // rows, or if it has no bytes. A table without rows has no position in `starts`, and the 0
        // there would be taken for the start of the section.
        if (list.table < 0 || list.table >= 8 || spec.rowTables[list.table].empty() || list.bytes.empty()) continue;
        layout.Ref(starts[list.table] + list.at, layout.AddArray(list.bytes));
    }
    for (const ObjectDefinitionSpec::EffectTables::RowList& list : spec.emitterLists) {
        if (spec.emitters.empty() || list.bytes.empty()) continue;
        // The four bytes of the reference must lie inside the emitter rows. With 64 bytes of rows
        // an offset of 60 passes and 61 is skipped. The sum is made in 64 bits so that an offset
        // close to the 32-bit limit does not wrap to a small number and pass.
        if (uint64_t{list.at} + 4 > spec.emitters.size() * sizeof(FxEmitterRow)) continue;
        layout.Ref(emitters + list.at, layout.AddArray(list.bytes));
    }
}

}  // namespace

// Fills the definition in two passes: first the plain values and the counts, then each part in
// turn, with its reference set in the definition once its position is known. Most parts are
// optional and leave their reference unset when the spec has nothing for them. The counts come
// from the same lists that are written later, so a change to how a list is written has to keep its
// count in step.
void LayoutObjectDefinition(SectionLayout& layout, const ObjectDefinitionSpec& spec) {
    // The definition is reserved before everything else, so in a fresh layout it comes ahead of
    // all the records it refers to.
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
    // The definition has room for kObjectFixedIdTables tables, and further ones in the spec are
    // ignored. The loop that writes the ids uses the same limit, so counts and records stay
    // matched.
    for (size_t t = 0; t < spec.idTables.size() && t < kObjectFixedIdTables; ++t) {
        def.idTables[t].count = static_cast<uint16_t>(spec.idTables[t].ids.size());
        def.idTables[t].stride = spec.idTables[t].stride;
        def.idTables[t].idOffset = spec.idTables[t].idOffset;
    }
    layout.Put(base, def);
    // Turns the offset of a definition member into its position in the section, which is the form
    // the references need.
    auto at = [base](size_t member) { return base + static_cast<uint32_t>(member); };

    // Everything inside this branch hangs on the block. With withBlock off, sounds, cloth, graphs,
    // ragdolls, health and the rest are left out even if the spec fills them.
    if (spec.withBlock) {
        ObjectDefinitionBlock block{};
        block.flags = spec.flags;
        block.flags2 = spec.flags2;
        // The scale and the default fade have no field in the spec and are set to 1, because the
        // zeros of an empty block would mean something quite different for a factor.
        block.scale[0] = block.scale[1] = block.scale[2] = 1.0f;
        block.defaultAnim = spec.defaultAnim;
        block.animFlags = spec.animFlags;
        block.defaultFade = 1.0f;
        block.poseSampleCount = static_cast<uint32_t>(spec.poseSamples.size());
        block.soundCount = static_cast<uint32_t>(spec.sounds.size());
        block.flagByte = spec.flagByte;
        block.nearLodDistance = spec.nearLodDistance;
        block.farLodDistance = spec.farLodDistance;
        block.nearLodModel = spec.nearLodModel;
        block.farLodModel = spec.farLodModel;
        block.lightingMarkerKey = spec.lightingMarkerKey;
        block.lightingOption = spec.lightingOption;
        block.boundsPadding = spec.boundsPadding;
        block.sphereSwitch = spec.sphereSwitch;
        block.hasGraph = spec.animGraph ? 1u : 0u;
        block.extraGraphCount = static_cast<uint32_t>(spec.extraGraphs.size());
        block.ragdollCount = static_cast<uint32_t>(spec.ragdolls.size());
        const uint32_t blockAt = layout.AddRecord(block);
        RefArray(layout, blockAt + offsetof(ObjectDefinitionBlock, sounds), spec.sounds);
        if (!spec.particleChains.empty()) {
            const uint32_t descriptors = layout.AddArray(spec.particleChains, 4);
            // The list has one slot more than there are chains, and the last slot gets no
            // reference. Two chains take 12 bytes: references at 0 and 4, and an empty slot at 8.
            // The block is given no chain count, so this slot is what marks the end.
            const uint32_t list = layout.Reserve(4 * (spec.particleChains.size() + 1));
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, particleChains), list);
            for (size_t c = 0; c < spec.particleChains.size(); ++c)
                layout.Ref(list + 4 * static_cast<uint32_t>(c),
                           descriptors + static_cast<uint32_t>(c * sizeof(ParticleChainDescriptor)));
        }
        layout.Ref(at(offsetof(ObjectDefinition, block)), blockAt);
        LayoutPoseSamples(layout, blockAt + offsetof(ObjectDefinitionBlock, poseSamples), spec.poseSamples);
        if (spec.cloth) LayoutCloth(layout, blockAt + offsetof(ObjectDefinitionBlock, cloth), *spec.cloth);
        if (spec.boneChains)
            LayoutBoneChains(layout, blockAt + offsetof(ObjectDefinitionBlock, boneChains), *spec.boneChains);
        if (spec.boneSprings)
            LayoutBoneSprings(layout, blockAt + offsetof(ObjectDefinitionBlock, boneSprings), *spec.boneSprings);
        if (spec.limbIK) LayoutLimbIK(layout, blockAt + offsetof(ObjectDefinitionBlock, ikData), *spec.limbIK);
        if (!spec.limbLocks.empty())
            LayoutLimbLocks(layout, blockAt + offsetof(ObjectDefinitionBlock, limbLocks), spec.limbLocks);
        if (!spec.ragdolls.empty())
            LayoutRagdolls(layout, blockAt + offsetof(ObjectDefinitionBlock, ragdolls), spec.ragdolls);
        if (spec.animGraph)
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, animGraph), LayoutAnimStateGraph(layout, *spec.animGraph));
        if (!spec.extraGraphs.empty()) {
            const uint32_t table = layout.Reserve(4 * spec.extraGraphs.size());
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, extraGraphs), table);
            // Each graph is laid out by the call in the argument and its position goes straight
            // into the table, which was reserved beforehand so that the slots stay together. Every
            // element of extraGraphs must be set, as it is dereferenced without a test.
            for (size_t g = 0; g < spec.extraGraphs.size(); ++g)
                layout.Ref(table + 4 * static_cast<uint32_t>(g), LayoutAnimStateGraph(layout, *spec.extraGraphs[g]));
        }
        // Any one of the four lists is enough to need the processor block. A birthProgram alone
        // does not count, so it is written just when one of these lists is there too.
        if (!spec.animRequests.empty() || !spec.rangeLists.empty() || !spec.animPrograms.empty() ||
            !spec.namedSlots.empty())
            LayoutAnimProcessor(layout, blockAt + offsetof(ObjectDefinitionBlock, animProcessor), spec);
        if (spec.effects) LayoutEffectTables(layout, blockAt + offsetof(ObjectDefinitionBlock, effects), *spec.effects);
        if (!spec.keyedEntries.empty()) {
            ObjectKeyedTable table{};
            table.count = static_cast<uint32_t>(spec.keyedEntries.size());
            const uint32_t tableAt = layout.AddRecord(table);
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, keyedTable), tableAt);
            // The entries are reserved as a whole, and key and reference are then set one by one.
            // The entries' byte blocks are appended behind them and so do not break up the table.
            const uint32_t entries = layout.Reserve(sizeof(ObjectKeyedEntry) * spec.keyedEntries.size());
            layout.Ref(tableAt + offsetof(ObjectKeyedTable, entries), entries);
            for (size_t i = 0; i < spec.keyedEntries.size(); ++i) {
                const uint32_t at = entries + static_cast<uint32_t>(i * sizeof(ObjectKeyedEntry));
                layout.Put(at + offsetof(ObjectKeyedEntry, key), spec.keyedEntries[i].key);
                RefArray(layout, at + offsetof(ObjectKeyedEntry, pointer), spec.keyedEntries[i].bytes);
            }
        }
        if (spec.health) {
            ObjectHealthRecord record{};
            record.initial = spec.health->initial;
            record.maximum = spec.health->maximum;
            record.multiplierCount = static_cast<uint32_t>(spec.health->multipliers.size());
            const uint32_t recordAt = layout.AddRecord(record);
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, health), recordAt);
            RefArray(layout, recordAt + offsetof(ObjectHealthRecord, multipliers), spec.health->multipliers);
        }
    }
    // The definition has a single familyData reference, so this chain writes at most one family
    // record, and the first part found in this order wins: a spec with both `rigid` and `gear`
    // comes out as a rigid object. With none of them set the object has no family data.
    if (spec.ambience) {
        AmbienceFamilyData data{};
        data.header.familyId = kObjectFamilyAmbience;
        data.header.tag = kObjectFamilyTag;
        data.settings = *spec.ambience;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(data));
    } else if (spec.rigid) {
        RigidObjectRecord record{};
        record.familyId = kFamilyRigidObject;
        record.tag = kObjectFamilyTag;
        record.mass = spec.rigid->mass;
        record.obstacle = spec.rigid->obstacle;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.rigid->descriptor)
            layout.Ref(recordAt + offsetof(RigidObjectRecord, descriptor), layout.AddRecord(*spec.rigid->descriptor));
    } else if (spec.vehicle) {
        VehicleObjectRecord record = spec.vehicle->record;
        // The family id and tag are stamped over the copied record, so the spec's record may leave
        // them blank. The other typed families filled in directly here do the same; the lookup by
        // family depends on these two values being right.
        record.familyId = kFamilyVehicle;
        record.tag = kObjectFamilyTag;
        record.materialCount = static_cast<uint32_t>(spec.vehicle->materials.size());
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.vehicle->descriptor)
            layout.Ref(recordAt + offsetof(VehicleObjectRecord, descriptor), layout.AddRecord(*spec.vehicle->descriptor));
        if (spec.vehicle->tuning)
            layout.Ref(recordAt + offsetof(VehicleObjectRecord, tuning), layout.AddRecord(*spec.vehicle->tuning));
        // A wheel keeps its slot number: the reference goes to the slot at 4 * w, and a wheel that
        // is not set leaves its slot empty. With just wheel 2 given, the reference lands 8 bytes
        // into the field and slots 0 and 1 stay empty. Wheels beyond kVehicleWheelSlots are
        // ignored.
        for (size_t w = 0; w < spec.vehicle->wheels.size() && w < kVehicleWheelSlots; ++w)
            if (spec.vehicle->wheels[w])
                layout.Ref(recordAt + offsetof(VehicleObjectRecord, wheels) + 4 * static_cast<uint32_t>(w),
                           layout.AddRecord(*spec.vehicle->wheels[w]));
        RefArray(layout, recordAt + offsetof(VehicleObjectRecord, materials), spec.vehicle->materials);
    } else if (spec.breakable) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutBreakable(layout, *spec.breakable));
    } else if (spec.articulated) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutArticulated(layout, *spec.articulated));
    } else if (spec.uber) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutUber(layout, *spec.uber));
    } else if (spec.engagement) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutEngagement(layout, *spec.engagement));
    } else if (spec.carry) {
        CarryObjectRecord record = spec.carry->record;
        record.header.familyId = kFamilyCarryable;
        record.header.tag = kObjectFamilyTag;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.carry->descriptor)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, descriptor), layout.AddRecord(*spec.carry->descriptor));
        if (spec.carry->burn)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, burn), layout.AddRecord(*spec.carry->burn));
        if (spec.carry->proxyPreset)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, proxyPreset), layout.AddRecord(*spec.carry->proxyPreset));
    } else if (spec.gear) {
        GearObjectRecord record = spec.gear->record;
        record.header.familyId = kObjectFamilyGear;
        record.header.tag = kObjectFamilyTag;
        // A grapple's record goes on into its rope tuning.
        GearGrappleRecord grapple = spec.gear->grapple;
        // The gear part is put into the grapple record after its id and tag are set, so both forms
        // carry the same values. The references below use GearObjectRecord offsets for either
        // form, which works because the gear part opens the grapple record. The spec's rope tuning
        // is dropped for any other kind.
        grapple.gear = record;
        const uint32_t recordAt =
            record.kind == kGearKindGrapple ? layout.AddRecord(grapple) : layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.gear->body)
            layout.Ref(recordAt + offsetof(GearObjectRecord, body), layout.AddRecord(*spec.gear->body));
        if (spec.gear->launch)
            layout.Ref(recordAt + offsetof(GearObjectRecord, launch), layout.AddRecord(*spec.gear->launch));
        if (!spec.gear->aimPoseModels.empty()) {
            std::vector<GearAimPoseModel> models;
            for (const ObjectDefinitionSpec::Gear::AimPoseModel& m : spec.gear->aimPoseModels) {
                GearAimPoseModel model = m.record;
                // Each row has two coefficients, so ten coefficients give 5 rows. Both pointers
                // are cleared because they are set again below, and just for lists that have
                // content.
                model.rows = static_cast<int32_t>(m.coefficients.size() / 2);
                model.featureCount = static_cast<int32_t>(m.features.size());
                model.coefficients = nullptr;
                model.features = nullptr;
                models.push_back(model);
            }
            GearAimPoseSet set{};
            set.count = static_cast<int16_t>(models.size());
            const uint32_t setAt = layout.AddRecord(set);
            layout.Ref(recordAt + offsetof(GearObjectRecord, aimPoseModels), setAt);
            const uint32_t modelsAt = layout.AddArray(models);
            layout.Ref(setAt + offsetof(GearAimPoseSet, models), modelsAt);
            for (size_t i = 0; i < models.size(); ++i) {
                const ObjectDefinitionSpec::Gear::AimPoseModel& m = spec.gear->aimPoseModels[i];
                const uint32_t at = modelsAt + static_cast<uint32_t>(i * sizeof(GearAimPoseModel));
                if (!m.coefficients.empty())
                    layout.Ref(at + offsetof(GearAimPoseModel, coefficients), layout.AddArray(m.coefficients));
                if (!m.features.empty())
                    layout.Ref(at + offsetof(GearAimPoseModel, features), layout.AddArray(m.features));
            }
        }
    } else if (spec.splineVehicle) {
        SplineVehicleObjectRecord record = spec.splineVehicle->record;
        record.familyId = kFamilySplineVehicle;
        record.tag = kObjectFamilyTag;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.splineVehicle->descriptor)
            layout.Ref(recordAt + offsetof(SplineVehicleObjectRecord, descriptor),
                       layout.AddRecord(*spec.splineVehicle->descriptor));
        if (!spec.splineVehicle->probes.empty()) {
            std::vector<SplineVehicleProbeDescriptor> probes = spec.splineVehicle->probes;
            // The record has no probe count, so the array is brought to exactly
            // kSplineVehicleProbes elements. Missing probes are filled with ones whose two indexes
            // are -1, and surplus ones are cut off. A spec without probes gets no array at all.
            probes.resize(kSplineVehicleProbes, SplineVehicleProbeDescriptor{{}, -1, -1, 0});
            layout.Ref(recordAt + offsetof(SplineVehicleObjectRecord, probes), layout.AddArray(probes));
        }
    } else if (spec.checkpoint) {
        CheckpointFamilyRecord record = *spec.checkpoint;
        record.familyId = kObjectFamilyCheckpoint;
        record.tag = kObjectFamilyTag;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(record));
    } else if (spec.playerData) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutPlayerObjectData(layout, *spec.playerData));
    } else if (spec.enemyData) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutEnemyObjectData(layout, *spec.enemyData));
    } else if (spec.family) {
        // A bare family id gives just the common header, for an object whose family needs no data
        // of its own here.
        ObjectFamilyHeader header{};
        header.familyId = *spec.family;
        header.tag = kObjectFamilyTag;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(header));
    } else if (spec.familyBytes) {
        // The record goes in as raw bytes, and nothing is stamped on it, so family id and tag must
        // already be in the bytes. Each array is appended and referenced at its given offset,
        // which is counted from the start of the record and is not checked against its length. The
        // record is aligned to 8.
        const uint32_t recordAt = layout.Add(spec.familyBytes->record.data(), spec.familyBytes->record.size(), 8);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        for (const auto& [offset, bytes] : spec.familyBytes->arrays)
            layout.Ref(recordAt + offset, layout.Add(bytes.data(), bytes.size()));
    }
    if (!spec.modelSlots.empty()) {
        std::vector<uint32_t> records;
        // Each model record is written once, whatever number of slots use it. The slots hold
        // indexes into modelRecords, so slots 0, -1, 0 give three slots of which the first and
        // last share one record and the middle one is empty.
        for (const ObjectModelSpec& m : spec.modelRecords) records.push_back(LayoutModel(layout, m));
        const uint32_t slots = layout.Reserve(4 * spec.modelSlots.size());
        layout.Ref(at(offsetof(ObjectDefinition, models)), slots);
        for (size_t s = 0; s < spec.modelSlots.size(); ++s) {
            const int32_t r = spec.modelSlots[s];
            // A negative index marks an empty slot on purpose; an index past the last record is
            // treated the same way and leaves the slot without a reference.
            if (r >= 0 && static_cast<size_t>(r) < records.size())
                layout.Ref(slots + 4 * static_cast<uint32_t>(s), records[static_cast<size_t>(r)]);
        }
    }
    if (spec.animCount > 0) {
        std::vector<ObjectAnimEntry> anims(static_cast<size_t>(spec.animCount));
        // An animation without an id in the spec takes its own index as id. With animCount 3 and
        // animIds holding just 7, the ids are 7, 1 and 2. Surplus ids are ignored, since animCount
        // alone sets the length.
        for (size_t a = 0; a < anims.size(); ++a)
            anims[a] = {0, a < spec.animIds.size() ? spec.animIds[a] : static_cast<int16_t>(a), {}, 1.0f};
        const uint32_t animsAt = layout.AddArray(anims);
        layout.Ref(at(offsetof(ObjectDefinition, anims)), animsAt);
        // Events match animations by index, and lists for animations past animCount are not
        // written.
        for (size_t a = 0; a < anims.size() && a < spec.animEvents.size(); ++a)
            if (!spec.animEvents[a].empty())
                layout.Ref(animsAt + static_cast<uint32_t>(a * sizeof(ObjectAnimEntry) + offsetof(ObjectAnimEntry, events)),
                           layout.AddArray(spec.animEvents[a]));
    }
    if (!spec.remaps.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectAnimRemapList) * spec.remaps.size());
        layout.Ref(at(offsetof(ObjectDefinition, remaps)), lists);
        for (size_t r = 0; r < spec.remaps.size(); ++r) {
            const uint32_t list = lists + static_cast<uint32_t>(r * sizeof(ObjectAnimRemapList));
            // The count fills the first four bytes of a remap list and the reference goes right
            // behind it, at offset 4. This mirrors the layout of ObjectAnimRemapList by number, so
            // a change to that type has to be followed here.
            layout.Put(list, static_cast<uint32_t>(spec.remaps[r].size()));
            RefArray(layout, list + 4, spec.remaps[r]);
        }
    }
    RefArray(layout, at(offsetof(ObjectDefinition, sharedRefs)), spec.sharedRefs, 2);
    // withEvents allows an event list with no events in it, which then holds just the end mark.
    // This differs from an object with no list. With endEvents off the words go out as they are,
    // so the spec must contain its own end mark.
    if (spec.withEvents || !spec.events.empty()) {
        std::vector<uint16_t> words = spec.events;
        if (spec.endEvents) words.push_back(kObjectEventEnd);
        RefArray(layout, at(offsetof(ObjectDefinition, events)), words, 2);
    }
    if (!spec.dependencies.empty()) {
        std::vector<uint16_t> ids = spec.dependencies;
        // The dependencies have no count in the definition and end with a 0 instead, so 0 cannot
        // be used as an id in the list. Ids 30 and 31 are written as 30, 31, 0. The spawn ids
        // below end the same way, but there the 0 cannot be switched off.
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
    // The sets are copied so that pointCount can be set from the points given. A set with no
    // matching element in pointSetPoints keeps the count from the spec and gets no points
    // reference here.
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
        // The table is reserved as raw space of stride bytes a record, because the record type
        // differs from table to table and just the id inside it is filled in. Nothing else of the
        // record is written.
        const uint32_t records = layout.Reserve(size_t{table.stride} * table.ids.size(), 2);
        // With a stride of 12 and an idOffset of 4 the third id goes to byte 2 * 12 + 4 = 28. The
        // id has to fit between idOffset and the end of the stride, or it would run into the next
        // record.
        for (size_t i = 0; i < table.ids.size(); ++i)
            layout.Put(records + static_cast<uint32_t>(i * table.stride + table.idOffset), table.ids[i]);
        layout.Ref(at(offsetof(ObjectDefinition, idTables) + t * sizeof(ObjectIdRecordTable) +
                      offsetof(ObjectIdRecordTable, records)),
                   records);
    }
    if (!spec.idRecords46.empty()) {
        std::vector<ObjectIdRecord46> records(spec.idRecords46.size());
        // The id is the first word of its record and the others keep their initial value.
        for (size_t i = 0; i < records.size(); ++i) records[i].words[0] = spec.idRecords46[i];
        RefArray(layout, at(offsetof(ObjectDefinition, idRecords46)), records);
    }
    if (!spec.idLists.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectIdList) * spec.idLists.size());
        layout.Ref(at(offsetof(ObjectDefinition, idLists)), lists);
        for (size_t l = 0; l < spec.idLists.size(); ++l) {
            const uint32_t list = lists + static_cast<uint32_t>(l * sizeof(ObjectIdList));
            // The count is 16 bits wide but the reference starts at offset 4, so two bytes between
            // them are left unset. As with the remap lists, the offsets are written as numbers and
            // must follow ObjectIdList.
            layout.Put(list, static_cast<uint16_t>(spec.idLists[l].size()));
            RefArray(layout, list + 4, spec.idLists[l], 2);
        }
    }
}

// Uses a new layout for each call, so the definition opens the section and nothing carries over
// from one object to the next.
ResSectionSpec BuildObjectSection(uint32_t id, const ObjectDefinitionSpec& spec) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, spec);
    return layout.Section(11, id);
}

// Packs the events into one byte list: four zero bytes, the events in the order given, and an end
// mark. An event is an 8-byte head followed by its data in whole 4-byte words. No events give 8
// bytes, the leading zeros and the end mark. The events are not sorted by frame here, so the order
// is up to the caller.
std::vector<uint8_t> AnimEventListBytes(const std::vector<AnimEventSpec>& events) {
    std::vector<uint8_t> out(4, 0);
    // Writes the low byte first, independent of the machine the tool runs on: 0x1234 becomes 0x34,
    // 0x12.
    const auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const AnimEventSpec& e : events) {
        // The data length is rounded up to whole words. Five bytes give (5 + 3) / 4 = 2 words, so
        // three zeros are added below and the event takes 8 + 8 = 16 bytes. The exact byte length
        // is not stored.
        const auto words = static_cast<uint16_t>((e.data.size() + 3) / 4);
        // Class and word count share 16 bits, the class under the mask and the count shifted above
        // it. The mask keeps a large class from changing the count. The count is cut to what fits
        // above kEventExtraShift, so the data must be short enough for it; a wrong count would
        // make a reader miss the start of the next event.
        put16(static_cast<uint16_t>((e.eventClass & kEventClassMask) | words << kEventExtraShift));
        put16(static_cast<uint16_t>(e.frame));
        out.push_back(e.key);
        // Three zeros after the key byte fill the head up to 8 bytes, so the data starts on a
        // 4-byte boundary.
        out.insert(out.end(), 3, 0);
        std::vector<uint8_t> data = e.data;
        data.resize(size_t{words} * 4, 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    // The end mark stands where the next event would have its class word, so a reader meets it in
    // the normal course of stepping from event to event. Two more zeros keep the total length a
    // multiple of 4.
    put16(kEventListEnd);
    out.insert(out.end(), 2, 0);
    return out;
}

}  // namespace datagen
