// The object-loaded steps run on definitions read through the real loader.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <strings.h>

#include "anim/animation_section.h"
#include "data/objects/object_list.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/objects/shared_resources.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_object.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "datagen/res_writer.h"
#include "../res/res_test_support.h"

namespace {

// Runs the resolve sections, the object list, the tracker and the shared-resource rows for real
// over a test file stack. Nearly all of that state is global, so it is emptied before and after
// each test.
class ObjectLoadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        RegisterObjectSection();
        ObjectTracker_Clear();
        ClearWellKnownObjects();
        OBJLIST_Clear();
        // The folder must be the one Write uses for the list's path, or ReadObjectListText would
        // look for the list elsewhere.
        OBJLIST_SetFolderName("PCENGLISH");
        SharedResource_Reset();
        STREAM_InstallObjectHooks();
    }
    void TearDown() override {
        // Loads still under way are finished first, then everything is released, and the second
        // drain carries out what the releases queued. Only then can the object section be
        // unregistered, since objects of its type are gone by that point.
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        m_stack.Drain();
        ObjectTracker_Clear();
        UnregisterObjectSection();
        ShutdownResolveSections();
        OBJLIST_Clear();
        // Takes out the hooks that STREAM_InstallObjectHooks put in, and the next line removes a
        // handler a test may have set.
        SetObjectTrackerHooks(ObjectTrackerHooks{});
        SetObjectLoadFailureHandler(nullptr);
        SharedResource_Reset();
    }

    // Object list with the given names and one file per definition.
    void Write(const std::map<int32_t, std::pair<std::string, datagen::ObjectDefinitionSpec>>& objects) {
        // The list gives each id its name, and the name plus ".res" is the object's file; both
        // come from the same map, so they agree.
        std::map<int32_t, datagen::ObjectListEntry> list;
        for (const auto& [id, o] : objects) list[id] = {o.first, {}};
        datagen::ArchiveWriter archive;
        archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(list));
        m_stack.MountArchive(archive, 1);
        for (const auto& [id, o] : objects) {
            datagen::ResFileSpec file;
            file.sections = {datagen::BuildObjectSection(static_cast<uint32_t>(id), o.second)};
            m_stack.Write(o.first + ".res", datagen::BuildResFile(file));
        }
        // Read last, once the archive with the list text is mounted. Until then an id has no name
        // and cannot be requested.
        ReadObjectListText();
    }
    // Requests the object by id and drains the file stack, so that the load and its loaded steps
    // have run on return. The result is the tracker index, which is what the OBJECT_ calls take,
    // not the id.
    int32_t Load(int32_t id) {
        const int32_t index = STREAM_RequestObject(id, false);
        EXPECT_TRUE(m_stack.Drain());
        return index;
    }

    restest::FsStack m_stack;
};

// A definition that gives nearly every loaded step something to do; the tests change single fields
// of it. Its dependency is object 9, so a test that loads it fully either writes that object or
// clears the list.
datagen::ObjectDefinitionSpec Crate() {
    datagen::ObjectDefinitionSpec spec;
    spec.family = 3;
    spec.modelRecords = {{kObjectModelVersion, 0, 4, 6}};
    // Slot 0 uses model record 0, and -1 is an empty slot that ends up with the default model.
    spec.modelSlots = {0, -1};
    spec.animCount = 2;
    spec.sharedRefs = {4, 0, 77};
    // The ten words make two entries, the number that the runtime's event count is compared with.
    spec.events = {0x1001, 7, 9, 0, 0, 0, 0x0002, 3, 0, 0};
    // The same id twice on purpose: it leads to two requests but one requirer.
    spec.dependencies = {9, 9};
    spec.scaleValues[0] = 2.75f;
    spec.scaleValues[1] = -1.5f;
    spec.pairs = {{1, 2}, {3, 4}};
    spec.slot = 5;
    spec.idTables = {{6, 2, {0x2003, 0x0004}}, {}, {}, {4, 0, {0xFFFF}}};
    spec.idRecords46 = {0x4005};
    spec.idLists = {{0x8001, 2}};
    return spec;
}

TEST_F(ObjectLoadedTest, SetsUpTheRuntimeRecordAndTheDefinition) {
    // The row is filled before the load, because the shared ids are turned into row numbers while
    // the object loads.
    SharedResourceRow* row = SharedResource_GetRow(5);
    row->useCount = 1;
    row->id = 4;
    Write({{2, {"crate", Crate()}}, {9, {"box", {}}}, {7, {"particle", {}}}});
    const int32_t index = Load(2);
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    ASSERT_EQ(e->state, kObjectStateLoaded);
    EXPECT_STREQ(e->name, "crate");
    const ObjectRuntime* rt = OBJECT_GetRuntime(index);
    ASSERT_NE(rt, nullptr);
    // The steps write to two places: the runtime record and this definition in the loaded section.
    // Both are looked at below.
    auto* def = static_cast<ObjectDefinition*>(e->objectData);
    EXPECT_EQ(rt->familyData->familyId, 3);
    ASSERT_EQ(rt->models.size(), 2u);
    EXPECT_EQ(rt->models[1], OBJECT_GetDefaultModel());
    EXPECT_EQ(rt->models[0]->flags, kObjectModelFlagNoSecondList);  // no second resource list
    // The scales lose their fraction toward zero: 2.75 becomes 2 and -1.5 becomes -1, where
    // rounding down would give -2.
    EXPECT_EQ(rt->scale[0], 2);
    EXPECT_EQ(rt->scale[1], -1);
    // The AND of the three slots is -1 only when every bit of each is set, so this one line shows
    // that all three are -1.
    EXPECT_EQ((rt->slots[0] & rt->slots[1] & rt->slots[2]), -1);
    ASSERT_EQ(rt->pairs.size(), 2u);
    EXPECT_EQ(rt->pairs[1].first, 3);
    EXPECT_EQ(rt->pairs[1].second, 4);
    EXPECT_EQ(rt->eventCount, 2);
    // The spec sets a slot but not this flag; the loaded steps add it.
    EXPECT_NE(def->block->flags2 & kObjectFlagHasSlot, 0u);
    // Shared ids become rows: 4 is in row 5, 0 stays, 77 is nowhere.
    EXPECT_EQ(def->sharedRefs.Get()[0], 5);
    EXPECT_EQ(def->sharedRefs.Get()[1], 0);
    EXPECT_EQ(def->sharedRefs.Get()[2], -1);
    // Ids cut to 13 bits in every table.
    const uint8_t* records = def->idTables[0].records.Get();
    // The id of table 0 sits at byte 2 of its record, low byte first. 0x2003 cut to 13 bits is 3.
    EXPECT_EQ(records[2] | records[3] << 8, 3);
    // Table 3 has its id at byte 0: 0xFFFF becomes 0x1FFF, whose high byte is 0x1F.
    EXPECT_EQ(def->idTables[3].records.Get()[1], 0x1F);
    EXPECT_EQ(def->idRecords46.Get()[0].words[0], 5u);
    // 0x8001 loses its top bit and becomes 1; the 2 next to it already fits and stays.
    EXPECT_EQ(def->idLists.Get()[0].ids.Get()[0], 1);
    EXPECT_EQ(def->idLists.Get()[0].ids.Get()[1], 2);
    // The dependency named twice is requested and records crate once.
    ObjectTrackerEntry* box = STREAM_GetObjectEntry(9);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->requirerCount, 1);
    EXPECT_EQ(box->requirers[0], index);
    // Both requests are counted although the requirer is listed once, so a release of crate has to
    // give back two.
    EXPECT_EQ(box->resolveObject->GetRefCount(), 2);
}

// The point-constraint sets are bound when the definition loads. Model records
// carry no segment table to pin them to yet, so binding disables them: no set
// of a loaded object can step against bones it does not have.
TEST_F(ObjectLoadedTest, PointConstraintSetsAreBoundOnLoad) {
    datagen::ObjectDefinitionSpec spec = Crate();
    // Object 9 is not written in this test.
    spec.dependencies.clear();
    spec.pointSets.resize(1);
    spec.pointSetPoints = {{{0, 0, 0, {0, 0, 0}}, {1, 0, 0, {0, 0, 0}}}};
    Write({{2, {"strap", spec}}});
    const int32_t index = Load(2);
    ASSERT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateLoaded);
    const auto* def = static_cast<const ObjectDefinition*>(ObjectTracker_GetEntry(index)->objectData);
    ASSERT_EQ(def->pointSetCount, 1u);
    // The set itself stays in the definition; only its point count goes from the two points of the
    // spec to 0.
    EXPECT_EQ(def->pointSets.Get()[0].pointCount, 0) << "disabled for good";
}

TEST_F(ObjectLoadedTest, SlotFlagIsClearedWithoutASlotAndKeptModelsUnmarkedWithASecondList) {
    datagen::ObjectDefinitionSpec spec = Crate();
    spec.dependencies.clear();
    spec.slot = -1;
    // The slot flag is set in the data although the slot is -1, so the loaded step has to clear it
    // and leave the kept flag alone.
    spec.flags2 = kObjectFlagHasSlot | kObjectFlagKept;
    spec.secondResources = {1};
    Write({{2, {"crate", spec}}});
    const int32_t index = Load(2);
    const ObjectRuntime* rt = OBJECT_GetRuntime(index);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->definition->block->flags2, kObjectFlagKept);
    // With a second resource list, the first model lacks the flag that it gets in the test above
    // without one.
    EXPECT_EQ(rt->models[0]->flags, 0u);
}

TEST_F(ObjectLoadedTest, RunTablesCollapseEqualValuesOnceGlobalAnimInfoIsLoaded) {
    datagen::ObjectDefinitionSpec info;
    info.animCount = 3;
    datagen::ObjectDefinitionSpec crate;
    crate.modelRecords = {{kObjectModelVersion, 0, 1, 7}};
    crate.modelSlots = {0};
    // The first list has equal values in neighbouring ranges and leaves animation 4 out; the
    // second list is empty.
    crate.remaps = {{{0.5f, 0, 1}, {0.5f, 2, 3}, {2.0f, 5, 6}}, {}};
    Write({{2, {"crate", crate}}, {19, {"globalaniminfo", info}}});
    // The info object has to be loaded before crate, because the run tables are built during
    // crate's own load.
    Load(19);
    const int32_t index = Load(2);
    const ObjectRuntime* rt = OBJECT_GetRuntime(index);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->runTables.size(), 2u);
    const std::vector<ObjectAnimRun>& runs = rt->runTables[0];
    ASSERT_EQ(runs.size(), 4u);
    // 0 to 1 and 2 to 3 share the value 0.5 and become one run 0 to 3. The gap at 4 becomes a run
    // of value 0, 5 to 6 keeps 2.0, and an entry of -1, -1 ends the table.
    const ObjectAnimRun expected[] = {{0.5f, 0, 3}, {0.0f, 4, 4}, {2.0f, 5, 6}, {0.0f, -1, -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs[i].value, expected[i].value) << i;
        EXPECT_EQ(runs[i].first, expected[i].first) << i;
        EXPECT_EQ(runs[i].last, expected[i].last) << i;
    }
    // A list without entries is one run of 0 over every animation.
    ASSERT_EQ(rt->runTables[1].size(), 2u);
    EXPECT_EQ(rt->runTables[1][0].last, 6);
    // The longest table has three runs; its end entry is not counted.
    EXPECT_EQ(OBJECT_GetMaxAnimRuns(), 3);
    // The map holds the info object's entries as loaded: none of its
    // animations is in the animation table here.
    EXPECT_EQ(OBJECT_GetGlobalAnimIdMap(), (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(ObjectLoadedTest, AnimationListEntriesTakeTheirTableSlotOrAreNotLoaded) {
    // The animation table is static and outlives a test, so it is emptied here and again at the
    // end.
    AnimationTable::Reset();
    int32_t slot = -1;
    bool present = false;
    AnimationTable::Acquire(300, 16, &slot, &present);   // another animation first: slot 0
    AnimationTable::Acquire(0x0B01, 16, &slot, &present);
    // With slot 0 already taken, the animation gets slot 1, so a correct entry cannot be confused
    // with one left at 0.
    ASSERT_EQ(slot, 1);
    datagen::ObjectDefinitionSpec spec;
    spec.animCount = 3;
    spec.animIds = {0x0B01, 0x0B02, 0};
    Write({{2, {"walker", spec}}});
    const int32_t index = Load(2);
    const auto* def = static_cast<const ObjectDefinition*>(ObjectTracker_GetEntry(index)->objectData);
    ASSERT_NE(def, nullptr);
    const ObjectAnimEntry* entries = def->anims.Get();
    EXPECT_EQ(entries[0].loaded, 1);
    // The entry's id has been replaced by the table slot: 0x0B01 became 1.
    EXPECT_EQ(entries[0].animId, 1);
    for (int e = 1; e < 3; ++e) {
        EXPECT_EQ(entries[e].loaded, 0) << e;
        EXPECT_EQ(entries[e].animId, -1) << e;
    }
    EXPECT_EQ(OBJECT_GetAnim(def, 0), reinterpret_cast<const AnimationData*>(AnimationTable::GetSlot(1)->data));
    EXPECT_EQ(OBJECT_GetAnim(def, 1), nullptr);
    // The list has three entries, so 3 is the first index past it; like -1 below, it gives null.
    EXPECT_EQ(OBJECT_GetAnim(def, 3), nullptr);
    EXPECT_EQ(OBJECT_GetAnim(def, -1), nullptr);
    AnimationTable::Reset();
}

TEST_F(ObjectLoadedTest, BadDefinitionsAreReportedNamingTheObjectAndLeftUnsetUp) {
    // Static because the handler is a plain function pointer, whose lambda can capture nothing.
    static std::string s_message;
    // With a handler set, a bad definition is reported and the test goes on; the death tests below
    // set none, and the process ends.
    SetObjectLoadFailureHandler([](const char* message) { s_message = message; });
    struct Case {
        const char* label;
        void (*change)(datagen::ObjectDefinitionSpec&);
        const char* message;
    } cases[] = {
        {"duplicated models", [](datagen::ObjectDefinitionSpec& d) { d.modelSlots = {0, -1, 0}; },
         "FATAL ERROR: object 'crate' is has duplicated models in slot 0 and 2"},
        {"model version", [](datagen::ObjectDefinitionSpec& d) { d.modelRecords[0].version = 0x4C20452; },
         "FATAL ERROR: model version (4C20452) for object 'crate' does not match the game version (4C20453)!\n"},
        {"event walk up to the section's end",
         [](datagen::ObjectDefinitionSpec& d) {
             // Drops the tables that could put more bytes after the events, and then the end word
             // too, so the walk reaches the section's end without finding one.
             d.dependencies.clear();
             d.pairs.clear();
             d.idTables.clear();
             d.idRecords46.clear();
             d.idLists.clear();
             d.endEvents = false;
         },
         "Object crate is corrupt: event instructions without their end word"},
    };
    // The list is written once. Each case then replaces only crate.res under the same name, so id
    // 2 loads the changed definition.
    Write({{2, {"crate", Crate()}}, {9, {"box", {}}}});
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Crate();
        c.change(spec);
        datagen::ResFileSpec file;
        file.sections = {datagen::BuildObjectSection(2, spec)};
        m_stack.Write("crate.res", datagen::BuildResFile(file));
        s_message.clear();
        const int32_t index = Load(2);
        EXPECT_EQ(s_message, c.message) << c.label;
        EXPECT_EQ(OBJECT_GetRuntime(index), nullptr) << c.label;
        EXPECT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateLoading) << c.label;
        // No requirer on box means that the refusal came before the dependencies were requested.
        EXPECT_EQ(STREAM_GetObjectEntry(9)->requirerCount, 0) << c.label;  // nothing requested
        STREAM_ReleaseObject(2);
        STREAM_ReleaseObject(9);
        m_stack.Drain();
        // The entry must be free again, or the next case's request would meet the failed object
        // and not read the new file.
        EXPECT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateFree) << c.label;
    }
}

// The DeathTest ending makes googletest run this suite before the ordinary ones. No failure
// handler is set here, so a bad definition ends the process.
class ObjectLoadedDeathTest : public ObjectLoadedTest {
protected:
    void LoadCrateWith(void (*change)(datagen::ObjectDefinitionSpec&)) {
        datagen::ObjectDefinitionSpec spec = Crate();
        change(spec);
        Write({{2, {"crate", spec}}});
        Load(2);
    }
};

TEST_F(ObjectLoadedDeathTest, DuplicatedModelsEndTheGame) {
    // In this style the child process runs the test from its start and not from a bare fork, which
    // is the sounder way when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The write and the load both happen inside the statement, so they run in the child and the
    // parent never loads the bad object.
    EXPECT_EXIT(LoadCrateWith([](datagen::ObjectDefinitionSpec& d) { d.modelSlots.assign(2, 0); }),
                restest::ExitedWithFailure, "object 'crate' is has duplicated models in slot 0 and 1");
}

TEST_F(ObjectLoadedDeathTest, ModelVersionMismatchEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One above the expected 4C20453, where the case in the handler test is one below, so newer
    // models are refused as well as older ones. The brackets are escaped because the text is
    // matched as a regular expression.
    EXPECT_EXIT(LoadCrateWith([](datagen::ObjectDefinitionSpec& d) { d.modelRecords[0].version = 0x4C20454; }),
                restest::ExitedWithFailure, "model version \\(4C20454\\) for object 'crate' does not match");
}

TEST_F(ObjectLoadedTest, ReleaseDropsTheRuntimeAndTheDependencies) {
    Write({{2, {"crate", Crate()}}, {9, {"box", {}}}});
    const int32_t index = Load(2);
    ASSERT_NE(OBJECT_GetRuntime(index), nullptr);
    // Box lives by crate's two requests alone.
    ObjectTrackerEntry* box = STREAM_GetObjectEntry(9);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->state, kObjectStateLoaded);
    // Only crate is released; box has to go through crate's own release, which gives back both of
    // its requests.
    STREAM_ReleaseObject(2);
    m_stack.Drain();
    EXPECT_EQ(OBJECT_GetRuntime(index), nullptr);
    EXPECT_EQ(box->state, kObjectStateFree);
}

}  // namespace

namespace {

// The loaded steps write into the block, the shared-resource rows, the first
// model and the id tables. A record laid over another's bytes would have its
// end word, reference or count rewritten after the check, so such a
// definition is refused before any step writes.
TEST_F(ObjectLoadedTest, RecordsSharingBytesAreRefusedBeforeAnyStepWrites) {
    static std::string s_message;
    SetObjectLoadFailureHandler([](const char* message) { s_message = message; });
    // Row 3 answers id 0xFFFF: step 7 would turn the event list's end word into 3.
    SharedResourceRow* row = SharedResource_GetRow(3);
    row->useCount = 1;
    row->id = 0xFFFF;
    // Works on the section's fixup list before the file is built: the reference stored at patch
    // will be made to lead to target. Both are offsets from the section's start.
    auto retarget = [](datagen::ResSectionSpec& s, size_t patch, uint32_t target) {
        for (auto& f : s.table0)
            if (f.patchOffset == patch) f.targetOffset = target;
    };
    // Finds where the reference at patch leads, as an offset in the section, so calls can be
    // chained to follow references. A place without a fixup gives 0.
    auto targetOf = [](const datagen::ResSectionSpec& s, size_t patch) {
        for (const auto& f : s.table0)
            if (f.patchOffset == patch) return f.targetOffset;
        return 0u;
    };
    struct Case {
        const char* label;
        // The two helpers are passed in because a plain function pointer cannot capture them.
        void (*craft)(datagen::ResSectionSpec&, decltype(retarget)&, decltype(targetOf)&);
        const char* reason = "records of the object share bytes";
    } cases[] = {
        {"shared-resource rows over the event list",
         [](datagen::ResSectionSpec& s, decltype(retarget)& to, decltype(targetOf)& at) {
             // The end word of the event list would then be read as a shared id, the one that row
             // 3 answers to.
             to(s, offsetof(ObjectDefinition, sharedRefs), at(s, offsetof(ObjectDefinition, events)));
         }},
        // Its words are the definition's id tables (whose last table, all
        // zero, reads as no pose samples and no cloth); its spring reference
        // falls on the id-list count, which is refused before the overlap.
        {"the block over the definition's own references",
         [](datagen::ResSectionSpec& s, decltype(retarget)& to, decltype(targetOf)&) {
             to(s, offsetof(ObjectDefinition, block), offsetof(ObjectDefinition, idTables));
         },
         "bone spring data outside the object"},
        {"an id list's ids over the id list records",
         [](datagen::ResSectionSpec& s, decltype(retarget)& to, decltype(targetOf)& at) {
             // The list's ids then lie on its own record, so cutting them to 13 bits would change
             // the record's count or reference.
             const uint32_t lists = at(s, offsetof(ObjectDefinition, idLists));
             to(s, lists + offsetof(ObjectIdList, ids), lists);
         }},
        {"a cloth configuration's groups over the cloth set-up",
         [](datagen::ResSectionSpec& s, decltype(retarget)& to, decltype(targetOf)& at) {
             // Follows the definition to the block, the block to the cloth set-up and that to its
             // configurations, then turns the first configuration's groups back onto the set-up.
             const uint32_t cloth = at(s, at(s, offsetof(ObjectDefinition, block)) + offsetof(ObjectDefinitionBlock, cloth));
             const uint32_t configs = at(s, cloth + offsetof(ClothSetupData, configurations));
             to(s, configs + offsetof(ClothConfiguration, groups), cloth);
         }},
        // The strand table follows the model header inside the model's record.
        {"a strand's particles over its model's strand table",
         [](datagen::ResSectionSpec& s, decltype(retarget)& to, decltype(targetOf)& at) {
             // Two steps: the definition leads to the table of models, and the first word of that
             // table leads to the model record.
             const uint32_t model = at(s, at(s, offsetof(ObjectDefinition, models)));
             const uint32_t strands = at(s, model + sizeof(ObjectModelHeader) + offsetof(ObjectModelStrandTable, strands));
             to(s, strands + offsetof(ClothStrandDescriptor, particles), model);
         }},
    };
    Write({{2, {"crate", {}}}});
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec;
        // The end word is 0xFFFF at bytes 8 and 9 of the list, which are looked at after the load.
        spec.events = {0x0001, 7, 0, 0};   // one entry of 8 bytes, then the end word
        spec.sharedRefs = {0, 0, 0};
        spec.idLists = {{0x8001, 2}};
        // One cloth configuration with a group and one strand with particles, so that each
        // reference the cases follow or redirect has a fixup.
        datagen::ClothSetupSpec cloth;
        cloth.configurations = {{0}};
        cloth.groups = {datagen::ClothGroupSpec{}};
        spec.cloth = cloth;
        datagen::ObjectModelSpec model;
        model.strands = {datagen::ClothStrandSpec{{ClothModelParticle{}, ClothModelParticle{}}, {0, 1}, 1}};
        spec.modelRecords = {model};
        spec.modelSlots = {0};
        datagen::ResSectionSpec section = datagen::BuildObjectSection(2, spec);
        // Noted before the section is changed, so that the later look at the end word uses the
        // list's true place.
        const uint32_t events = targetOf(section, offsetof(ObjectDefinition, events));
        c.craft(section, retarget, targetOf);
        datagen::ResFileSpec file;
        file.sections = {section};
        m_stack.Write("crate.res", datagen::BuildResFile(file));
        s_message.clear();
        const int32_t index = Load(2);
        EXPECT_EQ(s_message, std::string("Object crate is corrupt: ") + c.reason) << c.label;
        EXPECT_EQ(OBJECT_GetRuntime(index), nullptr) << c.label;
        EXPECT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateLoading) << c.label;
        // Nothing was written: the event list still ends where it did.
        const auto* bytes = static_cast<const uint8_t*>(ObjectTracker_GetEntry(index)->objectData);
        ASSERT_NE(bytes, nullptr) << c.label;
        EXPECT_EQ(bytes[events + 8], 0xFF) << c.label;
        EXPECT_EQ(bytes[events + 9], 0xFF) << c.label;
        STREAM_ReleaseObject(2);
        m_stack.Drain();
    }
}

}  // namespace

namespace {

// Gives the row of the name ignoring case, or -1. The loop's bound has to match the number of
// rows.
int32_t LookUpTestClass(const char* name) {
    static const char* const kRows[] = {"physical", "enemy", "player", "barrel"};
    for (int32_t row = 0; row < 4; ++row)
        if (strcasecmp(kRows[row], name) == 0) return row;
    return -1;
}

// The class comes from the first flag word (physical before enemy before
// player), else from the object's own name, looked up ignoring case.
TEST_F(ObjectLoadedTest, ObjectClassIsLookedUpOnLoadByFlagsThenByName) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t row;
    };
    const Case cases[] = {
        {"crate", kObjectClassPhysical, 0},
        {"guard", kObjectClassEnemy, 1},
        {"hero", kObjectClassPlayer, 2},
        {"hulk", kObjectClassPhysical | kObjectClassPlayer, 0},
        {"Barrel", 0, 3},
        {"lamp", 0, -1},
    };
    // Set before the loads, since the class is looked up while an object loads and kept for
    // OBJECT_GetClassIndex.
    OBJECT_SetClassLookup(&LookUpTestClass);
    std::map<int32_t, std::pair<std::string, datagen::ObjectDefinitionSpec>> objects;
    int32_t id = 2;
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Crate();
        spec.dependencies.clear();
        spec.flags = c.flags;
        // The cases take the ids from 2 upward in order; the second loop counts the same way to
        // find them again.
        objects[id++] = {c.name, spec};
    }
    Write(objects);
    id = 2;
    for (const Case& c : cases) {
        const int32_t index = Load(id++);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ(OBJECT_GetClassIndex(index), c.row) << c.name;
    }
    // TearDown does not take the lookup out, and the next test depends on there being none.
    OBJECT_SetClassLookup(nullptr);
    EXPECT_EQ(OBJECT_GetClassIndex(-1), -1);
    // The tracker's size is the first index past its entries; like -1, it has no class.
    EXPECT_EQ(OBJECT_GetClassIndex(kObjectTrackerSize), -1);
}

TEST_F(ObjectLoadedTest, WithoutAClassTableAnObjectLoadsWithoutAClass) {
    datagen::ObjectDefinitionSpec spec = Crate();
    spec.dependencies.clear();
    spec.flags = kObjectClassPhysical;
    Write({{2, {"crate", spec}}});
    const int32_t index = Load(2);
    // The physical flag is set, but without a lookup the class stays -1 and the object still gets
    // its runtime record.
    ASSERT_NE(OBJECT_GetRuntime(index), nullptr);
    EXPECT_EQ(OBJECT_GetClassIndex(index), -1);
}

}  // namespace
