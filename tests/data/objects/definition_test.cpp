// Object definitions, the general bank and the level record as the writers lay
// them out and the checks judge them once loaded into the arena.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/animation_data.h"
#include "anim/expr_evaluator.h"
#include "data/objects/general_bank.h"
#include "data/objects/object_keyed_table.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_small_ops.h"
#include "data/stream/level_record.h"
#include "datagen/demo_data.h"
#include "datagen/level_writer.h"
#include "datagen/object_writer.h"
#include "loaded_section.h"

namespace {

// The common starting point: a definition that passes the check and carries one or more entries in
// many of its lists. Tests add the record they are about or break one thing, so a refusal can be
// put down to that one change.
datagen::ObjectDefinitionSpec FullDefinition() {
    datagen::ObjectDefinitionSpec spec;
    spec.family = 12;
    spec.modelRecords = {{kObjectModelVersion, 0, 3, 6}};
    spec.modelSlots = {0};
    // Six animations are numbered 0 to 5, and the remap ranges below, 0 to 2 and 3 to 5, use them
    // right up to the last.
    spec.animCount = 6;
    spec.remaps = {{{0.5f, 0, 2}, {1.0f, 3, 5}}};
    spec.sharedRefs = {4, 0};
    spec.events = {0x1001, 7, 9, 0, 0, 0, 0x0002, 3, 0, 0};
    spec.dependencies = {5, 6};
    spec.pairs = {{1, 2}};
    spec.idTables = {{6, 2, {0x2003, 4}}};
    spec.idRecords46 = {0x4005};
    spec.idLists = {{0x8001, 2}};
    spec.spawnIds = {9};
    return spec;
}

TEST(ObjectDefinitionLayout, WriterOutputPassesTheChecksWithItsFixedPoints) {
    LoadedSection s(datagen::BuildObjectSection(3, FullDefinition()));
    const auto* def = s.As<ObjectDefinition>();
    std::string why;
    // This has to stop the test on failure, because the lines below follow references that the
    // check has only now confirmed.
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    ASSERT_FALSE(def->familyData.IsNull());
    EXPECT_EQ(def->familyData->familyId, 12);
    EXPECT_EQ(def->familyData->tag, kObjectFamilyTag);
    EXPECT_EQ(def->models.Get()[0]->version, kObjectModelVersion);
    EXPECT_EQ(def->slot, -1);
    // Ten words were given, at 0 to 9, so index 10 is the end mark the writer added itself.
    EXPECT_EQ(def->events.Get()[10], kObjectEventEnd);
}

TEST(ObjectDefinitionLayout, DamagedDefinitionsAreRefusedWithAReason) {
    struct Case {
        const char* label;
        // Changes the description before it is written, so the writer itself lays out the damaged
        // section. Other tests below spoil the bytes after loading instead.
        void (*change)(datagen::ObjectDefinitionSpec&);
        const char* reason;
    } cases[] = {
        {"events without their end", [](datagen::ObjectDefinitionSpec& d) { d.endEvents = false; },
         "event instructions"},
        {"instruction longer than the list", [](datagen::ObjectDefinitionSpec& d) { d.events = {0xF000}; },
         "event instructions"},
        {"dependencies without 0 up to the section's end",
         [](datagen::ObjectDefinitionSpec& d) {
             // Starts again from an empty definition, so that no other record's bytes behind the
             // list can supply the 0 that would end it.
             d = datagen::ObjectDefinitionSpec{};
             d.dependencies = {5, 6};
             d.endDependencies = false;
         },
         "dependency list"},
        {"remap past the animations", [](datagen::ObjectDefinitionSpec& d) { d.remaps = {{{1.0f, 4, 6}}}; },
         "remap run"},
        {"remap backwards", [](datagen::ObjectDefinitionSpec& d) { d.remaps = {{{1.0f, 3, 2}}}; }, "remap run"},
        {"remap without a model",
         [](datagen::ObjectDefinitionSpec& d) {
             // Slots and records both go while the remaps stay, which leaves the remap run without
             // a model to belong to.
             d.modelSlots.clear();
             d.modelRecords.clear();
         },
         "remap run"},
        {"id record without room for its id", [](datagen::ObjectDefinitionSpec& d) { d.idTables = {{4, 4, {1}}}; },
         "id table"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up from one case to the next.
        datagen::ObjectDefinitionSpec spec = FullDefinition();
        c.change(spec);
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        // Looks for a part of the reason only: the case pins which record was refused, not the
        // whole wording.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << " -> " << why;
    }
}

TEST(ObjectDefinitionLayout, CountsPastTheSectionAreRefused) {
    // The same definition cut short: its last records leave the section.
    const datagen::ResSectionSpec section = datagen::BuildObjectSection(3, FullDefinition());
    // The second argument of LoadedSection is the number of bytes taken off the end. The last cut
    // leaves exactly the fixed definition, with the lists it refers to gone.
    for (size_t cut : {size_t{2}, size_t{12}, section.data.size() - sizeof(ObjectDefinition)}) {
        LoadedSection s(section, cut);
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << cut;
    }
    // Leaves 20 bytes, less than the fixed part itself, so the check has to compare the size
    // before it reads a field.
    LoadedSection shorter(section, section.data.size() - 20);
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(shorter.As<ObjectDefinition>(), shorter.Size(), &why));
    EXPECT_EQ(why, "shorter than an object definition");
}

TEST(GeneralBankLayout, BindingTableAt512AndFontsByLanguage) {
    datagen::GeneralBankSpec spec;
    spec.fontIds = {11, 22, 33};
    spec.binding.entries.resize(3);
    spec.definition.dependencies = {4};
    // Each id equals its own position in the bank, so a field that moved would be read back as a
    // different number. The first four are counted in 16-bit words, the rest in bytes: 129 sits at
    // byte 258, 464 at byte 464.
    spec.unitClassId = 129;
    spec.instanceClassId = 130;
    spec.gameBaseClassId = 131;
    spec.uiScreenClassId = 133;
    spec.rewardTableDataId = 464;
    spec.frontEndScreenClassId = 492;
    spec.defaultUnitClassId = 496;
    spec.startupFunctionId = 500;
    LoadedSection s(datagen::BuildGeneralBankSection(1, spec));
    const auto* bank = s.As<GeneralBankRecord>();
    // The script-id words sit where their readers look, each a distinct value.
    const auto* words = reinterpret_cast<const uint16_t*>(bank);
    for (uint16_t entry : {129, 130, 131, 133}) EXPECT_EQ(words[entry], entry);
    for (uint32_t byte : {464u, 492u, 496u}) {
        uint32_t word = 0;
        // Copied out because the position is a byte offset into the record, read as a 32-bit value
        // without going through a field.
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(bank) + byte, 4);
        EXPECT_EQ(word, byte);
    }
    EXPECT_EQ(bank->startupFunctionId, 500);
    std::string why;
    ASSERT_TRUE(GeneralBank_Check(bank, s.Size(), &why)) << why;
    ASSERT_TRUE(ObjectDefinition_Check(&bank->definition, s.Size(), &why)) << why;
    EXPECT_EQ(bank->binding.entryCount, 3u);
    const auto* tables = static_cast<const qel::Ref32<BindingTableHeader>*>(bank->definition.ownTables.Get());
    // The first of the definition's own tables is the binding table, and its distance from the
    // start of the bank is fixed.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(tables[0].Get()) - reinterpret_cast<const uint8_t*>(bank),
              kGeneralBankBindingOffset);
    struct Case {
        int32_t language;
        int64_t main, secondary;
    } cases[] = {{0, 11, -1}, {5, 22, 33}, {4, 11, -1}};
    // Language 5 takes the second font as its main one and the third as secondary. The other
    // languages tried take the first font and have no secondary, shown as -1.
    for (const Case& c : cases) {
        const GeneralBankFonts fonts = GeneralBank_SelectFonts(bank, c.language);
        EXPECT_EQ(fonts.main, c.main) << c.language;
        EXPECT_EQ(fonts.secondary, c.secondary) << c.language;
    }
}

TEST(GeneralBankLayout, ShortBanksAndStrayFontListsAreCorrupt) {
    datagen::GeneralBankSpec spec;
    spec.fontIds = {11, 22};
    const datagen::ResSectionSpec section = datagen::BuildGeneralBankSection(1, spec);
    {
        // Cuts the bank to one byte below the minimum, the largest size that must still be refused
        // for being short.
        LoadedSection s(section, section.data.size() - (kGeneralBankMinSize - 1));
        std::string why;
        EXPECT_FALSE(GeneralBank_Check(s.As<GeneralBankRecord>(), s.Size(), &why));
        EXPECT_EQ(why, "too short for its binding table");
    }
    LoadedSection s(section);
    auto* bank = s.As<GeneralBankRecord>();
    // The list still has two entries; only the count lies, and believing it would lead past the
    // end of the bank.
    bank->fontCount = 1000;
    std::string why;
    EXPECT_FALSE(GeneralBank_Check(bank, s.Size(), &why));
    EXPECT_EQ(why, "font list outside the bank");
    // A single font serves Japanese too.
    bank->fontCount = 1;
    EXPECT_EQ(GeneralBank_SelectFonts(bank, 5).main, 11);
}

TEST(GeneralBankLayout, ModeListAndDifficultyTableStayInsideTheBank) {
    datagen::GeneralBankSpec spec;
    spec.modes = {0, 7};
    // The first entry has two variants and the second none, so the check has to accept an entry
    // whose variant list is null.
    spec.difficulty = {{{1, 0, 1.5f, 2.5f}, {2, 0, 3.5f, 4.5f}}, {}};
    const datagen::ResSectionSpec section = datagen::BuildGeneralBankSection(1, spec);
    LoadedSection s(section);
    auto* bank = s.As<GeneralBankRecord>();
    std::string why;
    ASSERT_TRUE(GeneralBank_Check(bank, s.Size(), &why)) << why;
    ASSERT_EQ(bank->modeCount, 2u);
    EXPECT_EQ(bank->modes.Get()[1].mode, 7);
    ASSERT_EQ(bank->difficultyCount, 2u);
    ASSERT_EQ(bank->difficulty.Get()[0].variantCount, 2u);
    // The second variant of the first entry was given as 2, 0, 3.5, 4.5, so valueB is its last
    // number.
    EXPECT_EQ(bank->difficulty.Get()[0].variants.Get()[1].valueB, 4.5f);
    EXPECT_TRUE(bank->difficulty.Get()[1].variants.IsNull()) << "an entry without variants";
    // Counts that reach past the section are refused before anything reads them.
    struct Case {
        // Points into the loaded bank, so that a case can spoil one count in place and put it back
        // afterwards.
        uint32_t* count;
        const char* why;
    };
    // The last case gives a count to the entry whose variant list is null: a count without a list
    // is refused just as one that runs too far.
    const Case cases[] = {
        {&bank->modeCount, "mode list outside the bank"},
        {&bank->difficultyCount, "difficulty table outside the bank"},
        {&bank->difficulty.Get()[0].variantCount, "difficulty variants outside the bank"},
        {&bank->difficulty.Get()[1].variantCount, "difficulty variants outside the bank"},
    };
    for (const Case& c : cases) {
        const uint32_t kept = *c.count;
        *c.count = 100000;
        EXPECT_FALSE(GeneralBank_Check(bank, s.Size(), &why)) << c.why;
        EXPECT_EQ(why, c.why);
        *c.count = kept;
    }
    // Passing again shows that the counts were restored and that the refusals above came from them
    // alone.
    ASSERT_TRUE(GeneralBank_Check(bank, s.Size(), &why)) << why;
}

TEST(ObjectDefinitionLayout, AmbienceSettingsAreReadOnlyFromAWholeAmbienceRecord) {
    datagen::ObjectDefinitionSpec spec;
    spec.ambience = datagen::DemoAmbience();
    const datagen::ResSectionSpec section = datagen::BuildObjectSection(4, spec);
    LoadedSection good(section);
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(good.As<ObjectDefinition>(), good.Size(), &why)) << why;
    const AmbienceRecord* ambience = ObjectDefinition_GetAmbience(good.As<ObjectDefinition>());
    ASSERT_NE(ambience, nullptr);
    EXPECT_EQ(ambience->fallFactor, spec.ambience->fallFactor);
    EXPECT_EQ(ambience->flashPatterns[1], spec.ambience->flashPatterns[1]);

    // The settings are the definition's last record: a cut that keeps the
    // family header but not the whole record is refused.
    LoadedSection cut(section, sizeof(AmbienceRecord) / 2);
    // The family still says ambience here, so the check must measure the whole record and not stop
    // at the header.
    EXPECT_FALSE(ObjectDefinition_Check(cut.As<ObjectDefinition>(), cut.Size(), &why));
    EXPECT_EQ(why, "ambience settings outside the object");

    // Another family's data is no ambience.
    LoadedSection other(datagen::BuildObjectSection(3, FullDefinition()));
    EXPECT_EQ(ObjectDefinition_GetAmbience(other.As<ObjectDefinition>()), nullptr);
}

TEST(LevelRecordLayout, WeatherSettingsAndAmbienceObjectAreWrittenAndChecked) {
    datagen::LevelSpec spec;
    spec.ambienceObjectId = 4;
    spec.weather = LevelWeather{0x2, 30, 90, 12.0f, 4000, 6000, {}, 0, {}};
    const datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    LoadedSection good(section);
    const auto* level = good.As<LevelRecord>();
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(level, good.Size(), &why)) << why;
    EXPECT_EQ(level->ambienceObjectId, 4);
    ASSERT_FALSE(level->weather.IsNull());
    EXPECT_EQ(level->weather->flashMax, 90);

    // Cut through the weather record's last 8 bytes (the unit's scene block,
    // written after it, goes too).
    const uint32_t weatherAt = level->weather.Offset() - qel::ArenaOffsetOf(level);
    LoadedSection cut(section, section.data.size() - (weatherAt + sizeof(LevelWeather) - 8));
    EXPECT_FALSE(LevelRecord_Check(cut.As<LevelRecord>(), cut.Size(), &why));
    EXPECT_EQ(why, "weather settings outside the level");
}

TEST(LevelRecordLayout, VersionAndIntrosAreChecked) {
    datagen::LevelSpec spec;
    // The second intro has an empty name and 0x80 as its last value, which is read back below as
    // the handled state.
    spec.intros = {{5, 100, "crate_1", 0, 0}, {0, 101, "", 0, 0x80}};
    LoadedSection good(datagen::BuildLevelSection(spec));
    const auto* level = good.As<LevelRecord>();
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(level, good.Size(), &why)) << why;
    ASSERT_EQ(level->intros.count, 2u);
    EXPECT_EQ(level->intros.first.Get()[0].objectId, 5);
    EXPECT_STREQ(level->intros.first.Get()[0].name.Get(), "crate_1");
    EXPECT_EQ(level->intros.first.Get()[1].state, kIntroStateHandled);

    // Flipping one bit gives a version that differs from the right one whatever its value is.
    spec.version = kLevelRecordVersion ^ 0x10;
    LoadedSection wrong(datagen::BuildLevelSection(spec));
    EXPECT_FALSE(LevelRecord_Check(wrong.As<LevelRecord>(), wrong.Size(), &why));
    EXPECT_EQ(why, "wrong version");

    // The right version goes back in before the section is rebuilt; otherwise the cuts below would
    // be refused for the version and would prove nothing about the intros.
    spec.version = kLevelRecordVersion;
    const datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    // Cut inside the second intro, and inside the first intro's name.
    for (size_t cut : {section.data.size() - sizeof(LevelRecord) - 200, size_t{3}}) {
        LoadedSection s(section, cut);
        EXPECT_FALSE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << cut;
    }
}

TEST(LevelRecordLayout, TheDemoLevelsTerrainGroupIsWrittenAndChecked) {
    // Without its collision meshes and its cinematic names, which the writer
    // places after everything else.
    datagen::LevelSpec spec = datagen::DemoStartLevel();
    // Left in, these would be the last bytes of the section, and the two-byte cut below would
    // damage them instead of the collision record.
    spec.collisionMeshes.clear();
    spec.cinematicNames.clear();
    const datagen::ResSectionSpec section = datagen::BuildLevelSection(spec);
    LoadedSection good(section);
    const auto* level = good.As<LevelRecord>();
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(level, good.Size(), &why)) << why;
    ASSERT_EQ(level->terrainGroups.count, 1u);
    const LevelTerrainGroup& group = level->terrainGroups.first.Get()[0];
    EXPECT_EQ(group.introUniqueId, 101);   // crate_a
    EXPECT_EQ(group.linkIndex, 0);
    EXPECT_FALSE(group.collision.IsNull());
    // The collision record comes last: a level cut before its end is refused.
    LoadedSection cut(section, 2);
    EXPECT_FALSE(LevelRecord_Check(cut.As<LevelRecord>(), cut.Size(), &why));
    EXPECT_EQ(why, "terrain group collision record outside the level");
}

}  // namespace

// A definition with one model whose bone table lists a marker, laid out by
// hand in one arena block; each case moves one reference out of the block.
TEST(ObjectDefinitionCheck, ModelBoneTablesMustLieInsideTheObject) {
    // Nothing in the block refers to the bone table: it is found by its place right behind the
    // model header, so these two members must stay together. The marker comes last so that a
    // second one would begin at the end of the block.
    struct Layout {
        ObjectDefinition def;
        qel::Ref32<ObjectModelHeader> slot;
        uint32_t pad[3];
        ObjectModelHeader model;
        ObjectModelBoneTable table;
        ObjectModelBone bones[2];
        ObjectMarkerRecord marker;
    };
    enum Spoil { kNone, kBonesOutside, kMarkersOutside, kTooManyMarkers, kTooManyBones };
    for (Spoil spoil : {kNone, kBonesOutside, kMarkersOutside, kTooManyMarkers, kTooManyBones}) {
        // Taken from the arena because the references below are arena offsets, which could not
        // describe an object on the stack.
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(Layout), qel::kMemTagMisc);
        // Valid arena memory that does not belong to the definition: a reference to it can be read
        // without trouble, so only a comparison with the object's bounds can refuse it.
        auto* elsewhere = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
        // Zeroes the block, so the references and counts not set below are null and 0 and the
        // check finds nothing else to object to.
        std::memset(block, 0, sizeof(Layout));
        auto* l = static_cast<Layout*>(block);
        l->def.modelCount = 1;
        l->def.models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(&l->slot);
        l->slot = qel::Ref32<ObjectModelHeader>(&l->model);
        l->model.version = kObjectModelVersion;
        // Announces the bone table behind the header.
        l->model.flags = kObjectModelFlagBones;
        l->model.segmentCount = 2;
        l->table.boneCount = 2;
        l->table.bones = qel::Ref32<ObjectModelBone>(l->bones);
        l->bones[1].markerCount = 1;
        l->bones[1].markers = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(&l->marker));
        // Exactly one of these applies in each round, over a layout that passes as it stands
        // (kNone). The two counts go wrong by reaching past the end: one marker exists and 2 are
        // claimed, two bones exist and 100 are claimed.
        if (spoil == kBonesOutside) l->table.bones = qel::Ref32<ObjectModelBone>(reinterpret_cast<ObjectModelBone*>(elsewhere));
        if (spoil == kMarkersOutside) l->bones[1].markers = qel::Ref32<uint8_t>(elsewhere);
        if (spoil == kTooManyMarkers) l->bones[1].markerCount = 2;
        if (spoil == kTooManyBones) l->table.boneCount = 100;
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(&l->def, sizeof(Layout), &why), spoil == kNone) << spoil << " " << why;
        if (spoil != kNone) {
            EXPECT_EQ(why, "model bone table outside the object");
        }
        qel::GetDefaultAllocator()->Free(elsewhere);
        qel::GetDefaultAllocator()->Free(l);
    }
}

TEST(ObjectDefinitionLayout, PoseSamplesClothAndPersonalLightSettingsMustLieInTheSection) {
    // The cloth definition borrows the crate's pose samples, so that one definition carries both
    // kinds of record for the cases below.
    datagen::ObjectDefinitionSpec full = datagen::DemoClothDefinition();
    full.poseSamples = datagen::DemoCrateDefinition().poseSamples;
    {
        LoadedSection s(datagen::BuildObjectSection(3, full));
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const ObjectDefinitionBlock* block = s.As<ObjectDefinition>()->block.Get();
        EXPECT_EQ(block->poseSampleCount, 2u);
        EXPECT_EQ(block->cloth->groupCount, 1u);
        const ObjectModelStrandTable* strands = ObjectModel_GetStrands(s.As<ObjectDefinition>()->models.Get()[0].Get());
        ASSERT_NE(strands, nullptr);
        EXPECT_EQ(strands->strands.Get()[0].particleCount, 4);
    }
    struct Case {
        const char* label;
        // Works on the loaded bytes, so a count can disagree with the list that was written for
        // it.
        void (*damage)(ObjectDefinition&);
        const char* reason;
    } cases[] = {
        {"descriptor count past the section", [](ObjectDefinition& d) { d.block->poseSampleCount = 100000; },
         "pose-sample descriptors"},
        {"configuration count past the section",
         [](ObjectDefinition& d) { d.block->cloth->configurationCount = 100000; }, "cloth set-up"},
        {"group strand list past the section",
         [](ObjectDefinition& d) { d.block->cloth->groups.Get()[0].strandCount = 100000; }, "cloth set-up"},
        {"collider count past the section",
         [](ObjectDefinition& d) { d.block->cloth->collisionSets.Get()[0].count = 100000; }, "cloth set-up"},
        {"strand particles past the section",
         [](ObjectDefinition& d) {
             // The getter hands out a read-only view of bytes that belong to the loaded section,
             // hence the cast before writing to them.
             const ObjectModelStrandTable* t = ObjectModel_GetStrands(d.models.Get()[0].Get());
             const_cast<ClothStrandDescriptor&>(t->strands.Get()[0]).particleCount = 60000;
         },
         "cloth strands"},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, full));
        c.damage(*s.As<ObjectDefinition>());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << " -> " << why;
    }
    // A personal-light family whose settings run past the section's end.
    datagen::ObjectDefinitionSpec light;
    // Without the block the section ends early, while the family still calls for its settings: the
    // check must see that they do not fit.
    light.withBlock = false;
    light.family = kObjectFamilyPersonalLight;
    LoadedSection s(datagen::BuildObjectSection(3, light));
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why));
    EXPECT_NE(why.find("personal-light settings"), std::string::npos) << why;
}

TEST(ObjectDefinitionLayout, AHealthRecordAndItsMultipliersMustLieInTheSection) {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    // Initial health 100 and maximum 300, followed by pairs of damage type and multiplier.
    spec.health = datagen::ObjectDefinitionSpec::Health{100, 300, {{3, 2.0f}, {14, 0.5f}}};
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        // Confirms the undamaged record first, so that a refusal in the cases below is due to the
        // damage.
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const ObjectHealthRecord* health = s.As<ObjectDefinition>()->block->health.Get();
        ASSERT_NE(health, nullptr);
        EXPECT_EQ(health->initial, 100);
        EXPECT_EQ(health->maximum, 300);
        ASSERT_EQ(health->multiplierCount, 2u);
        EXPECT_EQ(health->multipliers.Get()[1].damageType, 14);
        EXPECT_EQ(health->multipliers.Get()[1].multiplier, 0.5f);
    }
    struct Case {
        const char* label;
        void (*damage)(ObjectDefinition&);
        const char* reason;
    } cases[] = {
        {"record past the section",
         [](ObjectDefinition& d) {
             // Moves the reference 100000 bytes on. It is built from an offset because no object
             // exists there to point to, and it is not null, so it cannot pass for a missing
             // record.
             d.block->health = qel::Ref32<ObjectHealthRecord>::FromOffset(d.block->health.Offset() + 100000);
         },
         "health record"},
        {"multiplier count past the section", [](ObjectDefinition& d) { d.block->health->multiplierCount = 100000; },
         "damage multipliers"},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        c.damage(*s.As<ObjectDefinition>());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << " -> " << why;
    }
}

TEST(ObjectDefinitionLayout, TheSoundTableMustLieInTheSection) {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    // Given as sound id, then default bone, where -1 is accepted by the check.
    spec.sounds = {{301, 4, 0}, {302, -1, 0}};
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const ObjectDefinitionBlock* block = s.As<ObjectDefinition>()->block.Get();
        ASSERT_EQ(block->soundCount, 2u);
        EXPECT_EQ(block->sounds.Get()[1].soundId, 302);
        EXPECT_EQ(block->sounds.Get()[0].defaultBone, 4);
    }
    struct Case {
        const char* label;
        void (*damage)(ObjectDefinition&);
    } cases[] = {
        {"count past the section", [](ObjectDefinition& d) { d.block->soundCount = 100000; }},
        {"table past the section",
         [](ObjectDefinition& d) {
             // The count stays right here and the table itself is moved, the opposite of the case
             // before.
             d.block->sounds = qel::Ref32<ObjectSoundEntry>::FromOffset(d.block->sounds.Offset() + 100000);
         }},
        {"a count without a table", [](ObjectDefinition& d) { d.block->sounds = qel::Ref32<ObjectSoundEntry>(); }},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        c.damage(*s.As<ObjectDefinition>());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        // The three kinds of damage share one reason, so the whole text is compared. The last of
        // them shows that a null table is accepted only without a count.
        EXPECT_EQ(why, "sound table outside the object") << c.label;
    }
}

TEST(ObjectDefinitionLayout, ParticleChainsMustLieInTheSectionWithACountBirthCanHold) {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    // The first two values are the bone and the number of particles: four on bone 1, then a chain
    // of a single particle with bone -1, which the check accepts.
    spec.particleChains = {{1, 4, 0.5f, 1.0f, 0.2f, 3, 1.0f, 0.1f}, {-1, 1, 0, 0, 0, 0, 0, 0}};
    spec.flagByte = 7;
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const ObjectDefinitionBlock* block = s.As<ObjectDefinition>()->block.Get();
        EXPECT_EQ(block->flagByte, 7);
        const qel::Ref32<ParticleChainDescriptor>* list = block->particleChains.Get();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[0].Get()->particleCount, 4);
        EXPECT_EQ(list[1].Get()->bone, -1);
        EXPECT_TRUE(list[2].IsNull()) << "the list ends with a 0 reference";
    }
    EXPECT_EQ(datagen::ObjectDefinitionSpec{}.flagByte, 0xFF) << "the writer's default asks for no flag";
    struct Case {
        const char* label;
        void (*damage)(ObjectDefinition&);
        const char* reason;
    } cases[] = {
        {"list past the section",
         [](ObjectDefinition& d) {
             // Moves the list of references as a whole; the next case keeps the list and moves the
             // first chain it names, which is a separate test inside the check.
             d.block->particleChains =
                 qel::Ref32<qel::Ref32<ParticleChainDescriptor>>::FromOffset(d.block->particleChains.Offset() + 100000);
         },
         "particle chain list outside the object"},
        {"descriptor past the section",
         [](ObjectDefinition& d) {
             auto& ref = d.block->particleChains.Get()[0];
             ref = qel::Ref32<ParticleChainDescriptor>::FromOffset(ref.Offset() + 100000);
         },
         "particle chain outside the object"},
        {"no particles", [](ObjectDefinition& d) { d.block->particleChains.Get()[1].Get()->particleCount = 0; },
         "particle chain with a bad particle count"},
        {"more particles than a chain holds",
         [](ObjectDefinition& d) { d.block->particleChains.Get()[0].Get()->particleCount = kParticleChainMaxParticles + 1; },
         "particle chain with a bad particle count"},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        c.damage(*s.As<ObjectDefinition>());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
    }
}

TEST(ObjectDefinitionLayout, ProcessorBlockGivesRequestsAndRangeListsAndIsCheckedInside) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTurntableDefinition();
    // One list with two ranges and one that is empty, since the two are told apart from a list
    // that does not exist further down.
    spec.rangeLists = {{{0.5f, 0, 10}, {1.0f, 11, 10000}}, {}};
    LoadedSection s(datagen::BuildObjectSection(3, spec));
    auto* def = s.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    const AnimRequest* r = OBJECT_GetAnimRequest(nullptr, def, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->playMode, kAnimPlayLoop);
    EXPECT_EQ(r->rate, kAnimRequestRateOne);
    ASSERT_EQ(r->listBCount, 1u);
    EXPECT_EQ(r->listB.Get()[0].entry, 0);
    EXPECT_EQ(r->flags & kAnimRequestOwnsList, 0) << "stored lists belong to the object";
    // The definition has a single request, so 1 is the first index past it. Both this and a
    // negative index give null.
    EXPECT_EQ(OBJECT_GetAnimRequest(nullptr, def, 1), nullptr);
    EXPECT_EQ(OBJECT_GetAnimRequest(nullptr, def, -1), nullptr);
    // Through an instance of the object: its own requests and range lists.
    ObjectTrackerEntry entry;
    // The tracker entry stands in for a loaded object: it lends the section's bytes, which s has
    // to keep alive while the instance is used.
    entry.objectData = def;
    entry.dataSize = s.Size();
    Instance instance;
    instance.object = &entry;
    // The same request is reached without naming the definition, through the instance's tracker
    // entry, and no copy is made.
    EXPECT_EQ(OBJECT_GetAnimRequest(&instance, nullptr, 0), r);
    const AnimBoneRange* ranges = OBJECT_GetAnimRangeList(&instance, 0);
    ASSERT_NE(ranges, nullptr);
    EXPECT_EQ(ranges[1].lastBone, 10000);
    // A list carries no count; its reader stops at this mark, which comes right after the two
    // ranges.
    EXPECT_EQ(ranges[2].firstBone, kAnimBoneRangeEnd);
    // An empty list is an end mark at once and not null. Null is kept for a list number the object
    // does not have, as with 2 below.
    EXPECT_EQ(OBJECT_GetAnimRangeList(&instance, 1)[0].firstBone, kAnimBoneRangeEnd) << "an empty list";
    EXPECT_EQ(OBJECT_GetAnimRangeList(&instance, 2), nullptr);
    // Object data too short to be a definition has none.
    entry.dataSize = sizeof(ObjectDefinition) - 4;
    EXPECT_EQ(OBJECT_GetAnimRequest(&instance, nullptr, 0), nullptr);
    EXPECT_EQ(OBJECT_GetAnimRangeList(&instance, 0), nullptr);

    // A request list or a request count that leaves the object is refused.
    auto* table = const_cast<AnimRequest*>(r);
    table->listBCount = 1u << 20;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "animation request list outside the object");
    // Put back before the next count is spoilt, so that the reason reported can only be about the
    // requests themselves.
    table->listBCount = 1;
    auto* block = const_cast<ObjectAnimProcessorBlock*>(def->block->animProcessor.Get());
    block->requestCount = 0xFFFF;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "animation requests outside the object");
}

// The processors' named animation slots and the keyed table, read through
// an instance of the object: a slot past the list or naming -1 gives 0, a
// key without an entry null; either list leaving the object is refused.
TEST(ObjectDefinitionLayout, NamedSlotsAndTheKeyedTableAreReadThroughTheInstanceAndCheckedInside) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTurntableDefinition();
    // Five slots, of which only 1 and 4 name an animation.
    spec.namedSlots = {-1, 3, -1, -1, 6};
    spec.keyedEntries = {{4, {1, 2, 3, 4}}, {9, {5, 6, 7, 8}}};
    LoadedSection s(datagen::BuildObjectSection(3, spec));
    auto* def = s.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    ObjectTrackerEntry entry;
    entry.objectData = def;
    entry.dataSize = s.Size();
    Instance instance;
    instance.object = &entry;
    const struct {
        int32_t slot, entry;
    } slots[] = {{4, 6}, {1, 3}, {0, 0}, {5, 0}, {-1, 0}};
    for (const auto& c : slots) EXPECT_EQ(INSTANCE_GetSlotAnim(&instance, c.slot), c.entry) << c.slot;
    // The argument is the key and not a position: 9 finds the second entry, whose first byte is 5,
    // and 4 finds the first.
    const auto* nine = static_cast<const uint8_t*>(OBJECT_FindKeyedEntry(&instance, 9));
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine[0], 5);
    EXPECT_EQ(static_cast<const uint8_t*>(OBJECT_FindKeyedEntry(&instance, 4))[3], 4);
    EXPECT_EQ(OBJECT_FindKeyedEntry(&instance, 5), nullptr);
    Instance bare;
    EXPECT_EQ(INSTANCE_GetSlotAnim(&bare, 4), 0) << "no object";
    EXPECT_EQ(OBJECT_GetKeyedTable(&bare), nullptr);

    auto* processors = const_cast<ObjectAnimProcessorBlock*>(def->block->animProcessor.Get());
    // Changing the count leaves the list where it is; 16777216 slots simply cannot fit in the
    // section.
    processors->namedSlotCount = 1u << 24;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "named animation slots outside the object");
    processors->namedSlotCount = 5;
    auto* table = const_cast<ObjectKeyedTable*>(OBJECT_GetKeyedTable(&instance));
    ASSERT_NE(table, nullptr);
    table->count = 1u << 24;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "keyed table entries outside the object");
    // With both counts back the definition passes again, which shows the two refusals came from
    // them alone.
    table->count = 2;
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
}

TEST(ObjectDefinitionLayout, ProgramTableGivesCompiledProgramsAndIsCheckedInside) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoTurntableDefinition();
    datagen::ObjectDefinitionSpec::AnimProgramSpec program;
    // Two words of code, and entry 1 starts at the second of them, so the valid starting words are
    // 0 and 1.
    program.code = {ExprInstruction(kExprReturn), ExprInstruction(kExprReturn)};
    program.entries[1] = 1;
    spec.animPrograms = {program};
    LoadedSection s(datagen::BuildObjectSection(3, spec));
    auto* def = s.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    const AnimProgramHeader* header = OBJECT_GetAnimProgram(nullptr, def, 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->codeWords, 2u);
    EXPECT_EQ(header->entries.Get()[1], 1u);
    EXPECT_EQ(OBJECT_GetAnimProgram(nullptr, def, 1), nullptr) << "past the table";
    EXPECT_EQ(OBJECT_GetAnimProgram(nullptr, def, -1), nullptr);

    const struct {
        const char* label;
        void (*damage)(AnimProgramHeader&);
        const char* reason;
    } cases[] = {
        {"entry past the code", [](AnimProgramHeader& h) { h.entries.Get()[2] = 2; },
         "animation program entry outside its code"},
        {"code past the object", [](AnimProgramHeader& h) { h.codeWords = 1u << 24; },
         "animation program code outside the object"},
        {"no code", [](AnimProgramHeader& h) { h.codeWords = 0; }, "animation program code outside the object"},
    };
    for (const auto& c : cases) {
        LoadedSection damaged(datagen::BuildObjectSection(3, spec));
        auto* d = damaged.As<ObjectDefinition>();
        // The header is looked up in the damaged copy, which is still whole at that point, and
        // changed in place; the cast is needed because the getter returns it read-only.
        c.damage(*const_cast<AnimProgramHeader*>(OBJECT_GetAnimProgram(nullptr, d, 0)));
        EXPECT_FALSE(ObjectDefinition_Check(d, damaged.Size(), &why)) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
    }
    auto* block = const_cast<ObjectAnimProcessorBlock*>(def->block->animProcessor.Get());
    EXPECT_EQ(block->birthProgram, 1u) << "the turntable runs program 0 from birth";
    // The field counts programs from 1: the value 1 stands for program 0, so with a single program
    // 2 is already past the table.
    block->birthProgram = 2;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "birth program past the program table");
    block->birthProgram = 1;
    *const_cast<uint32_t*>(block->programs.Get()) = 1u << 20;
    // The first word of the program table now holds 1048576, which leads out of the object.
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why));
    EXPECT_EQ(why, "animation programs outside the object");
}

TEST(ObjectDefinitionLayout, TheTurntablesProgramSetsRateInterpolationAndReadsTrackTime) {
    LoadedSection s(datagen::BuildObjectSection(3, datagen::DemoTurntableDefinition()));
    const AnimProgramHeader* header = OBJECT_GetAnimProgram(nullptr, s.As<ObjectDefinition>(), 0);
    ASSERT_NE(header, nullptr);
    // The program has no result of its own; what it does shows in the fields of this processor,
    // which the evaluator is given.
    AnimProcessor p;
    ExprEvaluator e(&p);
    // Start, update and stop are three entries into one program, called in the order a playing
    // animation would need.
    ASSERT_TRUE(e.Call(header, kAnimProgramStart));
    EXPECT_TRUE(p.rateInterpolation);
    EXPECT_EQ(p.rateInterpolationStart, 1.0f);
    EXPECT_EQ(p.rateInterpolationEnd, 1.0f) << "the pace stays: no pose changes";
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(e.Call(header, kAnimProgramUpdate));
    ASSERT_TRUE(e.Call(header, kAnimProgramStop));
    // The pop is meant to fail: a value left behind by one of the three updates would be popped
    // here without an error.
    e.PopInt();
    EXPECT_TRUE(e.Failed()) << "the update leaves nothing on the stack";
}

namespace {

// A model drawing render model 0x31 with three drawn bones (a root and a
// chain of two), the LOD and lighting words of the block set.
datagen::ObjectDefinitionSpec DrawnDefinition() {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    // A reference into the full definition's only model, so the lines below extend a model that
    // already passes the check.
    datagen::ObjectModelSpec& model = spec.modelRecords[0];
    model.renderModelId = 0x31;
    model.boundingRadius = 12.5f;
    model.renderBones.resize(3);
    // Gives the parents -1, 0 and 1: the root has none, and each other bone hangs from the one
    // before it.
    for (int32_t i = 0; i < 3; ++i) model.renderBones[i].record.parent = i - 1;
    // The other two bones get no counts, and the test below expects a null geometry reference for
    // a bone like that.
    model.renderBones[2].geometryCounts[3] = 4;
    spec.nearLodDistance = 5000;
    spec.farLodModel = 2;
    spec.lightingMarkerKey = 9;
    return spec;
}

}  // namespace

TEST(ObjectDefinitionLayout, RenderTablesAndLodWordsAreWrittenAndTheirBonesChecked) {
    {
        LoadedSection s(datagen::BuildObjectSection(3, DrawnDefinition()));
        const auto* def = s.As<ObjectDefinition>();
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
        const ObjectModelRenderTable* render = ObjectModel_GetRender(def->models.Get()[0].Get());
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(render->renderModelId, 0x31u);
        EXPECT_EQ(render->boundingRadius, 12.5f);
        ASSERT_EQ(render->boneCount, 3u);
        EXPECT_EQ(render->bones.Get()[2].parent, 1);
        EXPECT_TRUE(render->bones.Get()[1].geometry.IsNull());
        ASSERT_FALSE(render->bones.Get()[2].geometry.IsNull());
        // The words are 32 bits wide, so word 6 begins at byte 24, where the fourth count is
        // stored.
        EXPECT_EQ(render->bones.Get()[2].geometry->words[6], 4u) << "the fourth count at byte 24";
        EXPECT_EQ(def->block->nearLodDistance, 5000);
        // Not set by DrawnDefinition, so this is the value written when no model is named.
        EXPECT_EQ(def->block->nearLodModel, -1);
        EXPECT_EQ(def->block->farLodModel, 2);
        EXPECT_EQ(def->block->lightingMarkerKey, 9);
    }
    // The counts are chosen to fail for different reasons: 257 is one above the limit, while 200
    // is within it and fails only because three bones were written. For parents the rule is that a
    // bone comes after its parent, so neither bone 1 under itself nor bone 0 under bone 2 is
    // allowed.
    struct Case {
        const char* label;
        void (*damage)(ObjectModelRenderTable&);
        const char* reason;
    } cases[] = {
        {"more than 256 bones", [](ObjectModelRenderTable& t) { t.boneCount = 257; }, "more than 256"},
        {"bones past the section", [](ObjectModelRenderTable& t) { t.boneCount = 200; }, "drawn bones outside"},
        {"a parent at its own bone", [](ObjectModelRenderTable& t) { t.bones.Get()[1].parent = 1; }, "parent"},
        {"a parent after its bone", [](ObjectModelRenderTable& t) { t.bones.Get()[0].parent = 2; }, "parent"},
        {"geometry past the section",
         [](ObjectModelRenderTable& t) {
             t.bones.Get()[1].geometry = qel::Ref32<ObjectBoneGeometry>::FromOffset(t.bones.Offset() + 100000);
         },
         "geometry outside"},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, DrawnDefinition()));
        auto* def = s.As<ObjectDefinition>();
        // The render table is found before the damage is done, while the model is still whole.
        c.damage(*const_cast<ObjectModelRenderTable*>(ObjectModel_GetRender(def->models.Get()[0].Get())));
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why)) << c.label;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.label << " -> " << why;
    }
}

TEST(ObjectDefinitionLayout, EffectTablesAndTheirCountedRowsMustLieInTheSection) {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
    spec.effects->emitters = {FxEmitterRow{}, FxEmitterRow{}};
    spec.effects->emitters[1].rate = 3.0f;
    spec.effects->map = {FxInstructionMapEntry{4, 0, 1, 0}};
    // One blank row each: the number of rows follows from the byte count divided by the row size,
    // so this gives a field count of 1.
    spec.effects->fields = std::vector<uint8_t>(kFxFieldRowSize, 0);
    // Index 1 of the row tables is the glow table; the others stay empty and are written as null
    // references.
    spec.effects->rowTables[1] = std::vector<uint8_t>(kFxGlowRowSize, 0);
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const FxEffectTableBlock* t = s.As<ObjectDefinition>()->block->effects.Get();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->emitterCount, 2);
        EXPECT_FLOAT_EQ(t->emitters.Get()[1].rate, 3.0f);
        // The map entry was given as 4, 0, 1, 0, and its third value is the row it names, here the
        // second emitter.
        EXPECT_EQ(t->map.Get()[0].row, 1);
        EXPECT_EQ(t->fieldCount, 1);
        EXPECT_FALSE(t->glows.IsNull());
        EXPECT_TRUE(t->beams.IsNull());
    }
    struct Case {
        const char* label;
        void (*damage)(ObjectDefinition&);
        const char* why;
    } cases[] = {
        {"block past the section",
         [](ObjectDefinition& d) {
             d.block->effects = qel::Ref32<FxEffectTableBlock>::FromOffset(d.block->effects.Offset() + 100000);
         },
         "effect tables outside the object"},
        {"emitter count past the section", [](ObjectDefinition& d) { d.block->effects->emitterCount = 60000; },
         "emitter rows outside the object"},
        {"emitter count without rows",
         [](ObjectDefinition& d) { d.block->effects->emitters = qel::Ref32<FxEmitterRow>(); },
         "emitter rows outside the object"},
        {"map count past the section", [](ObjectDefinition& d) { d.block->effects->mapCount = 60000; },
         "effect instruction map outside the object"},
        {"field count past the section", [](ObjectDefinition& d) { d.block->effects->fieldCount = 60000; },
         "vector-field rows outside the object"},
        {"glow table outside",
         [](ObjectDefinition& d) {
             d.block->effects->glows = qel::Ref32<uint8_t>::FromOffset(d.block->effects->glows.Offset() + 100000);
         },
         "effect table outside the object"},
        {"rows over the block",
         [](ObjectDefinition& d) {
             // Points the rows at the effect block itself. One row there still lies within the
             // section, so the bounds are kept and only the test for shared bytes can refuse it.
             d.block->effects->emitters =
                 qel::Ref32<FxEmitterRow>::FromOffset(d.block->effects.Offset());
             d.block->effects->emitterCount = 1;
         },
         "records of the object share bytes"},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        c.damage(*s.As<ObjectDefinition>());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        EXPECT_EQ(why, c.why) << c.label;
    }
}

// A model's spring entries follow its vertex data; the check keeps the table
// and its entries inside the object.
TEST(ObjectDefinitionLayout, ModelSpringEntriesFollowTheVertexDataAndMustLieInTheSection) {
    datagen::ObjectDefinitionSpec spec = FullDefinition();
    datagen::ObjectModelSpec& model = spec.modelRecords[0];
    // With a vertex present the spring table lies behind the vertex data, so finding it depends on
    // stepping over that data correctly.
    model.vertices = {{0, 0, 0, 0, 0}};
    SpringModelEntry entry{};
    entry.bone = 3;
    entry.mass[1] = 2.5f;
    // The first entry is left blank and the second carries the values, so reading them back also
    // shows that entries are the right size apart.
    model.springEntries = {SpringModelEntry{}, entry};
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        std::string why;
        ASSERT_TRUE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << why;
        const ObjectModelHeader* m = s.As<ObjectDefinition>()->models.Get()[0].Get();
        // Checked first because the spring table is expected behind this record.
        ASSERT_NE(ObjectModel_GetVertexData(m), nullptr);
        const ObjectModelSpringEntries* table = ObjectModel_GetSpringEntries(m);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->count, 2u);
        EXPECT_EQ(table->entries.Get()[1].bone, 3);
        EXPECT_EQ(table->entries.Get()[1].mass[1], 2.5f);
    }
    struct Case {
        const char* label;
        void (*damage)(ObjectModelSpringEntries&);
    } cases[] = {
        {"count past the section", [](ObjectModelSpringEntries& t) { t.count = 100000; }},
        {"table past the section",
         [](ObjectModelSpringEntries& t) {
             t.entries = qel::Ref32<SpringModelEntry>::FromOffset(t.entries.Offset() + 100000);
         }},
        {"a count without a table", [](ObjectModelSpringEntries& t) { t.entries = qel::Ref32<SpringModelEntry>(); }},
    };
    for (const Case& c : cases) {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        // The table belongs to the copy loaded for this case, so the damage is gone with it in the
        // next round.
        c.damage(*const_cast<ObjectModelSpringEntries*>(
            ObjectModel_GetSpringEntries(s.As<ObjectDefinition>()->models.Get()[0].Get())));
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        // A table that runs out, one that was moved and one that is missing while the count is 2
        // are all refused for the same reason.
        EXPECT_EQ(why, "model spring entries outside the object") << c.label;
    }
}
