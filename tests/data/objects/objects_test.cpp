// Object lists, the object tracker and the object section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/stream_objects.h"
#include "data/stream/stream_unit.h"
#include "data/res/resolve_object.h"
#include "datagen/level_info_writer.h"
#include "datagen/demo_data.h"
#include "datagen/object_list_writer.h"
#include "datagen/level_writer.h"
#include "datagen/object_writer.h"
#include "loaded_section.h"
#include "datagen/res_writer.h"
#include "../res/res_test_support.h"

namespace {

using datagen::Bytes;

// The table is indexed directly by id, so its size is the highest id plus one: ids 2, 7 and 10
// give 11 entries, and the eight ids not listed hold a null name. The text mixes CRLF and LF line
// ends, and a third field, "extra" here, does not become part of the name.
TEST(ObjectListText, ParsesIdsAndNamesAndLeavesGaps) {
    const std::string text = "3\r\n2,crate\r\n7,enemy_a,extra\r\n10,Door\n";
    qel::ObjectTable table;
    std::string error;
    ASSERT_TRUE(qel::ParseObjectListText(text.data(), text.size(), &table, &error)) << error;
    EXPECT_EQ(table.highestId, 10);
    ASSERT_EQ(table.entries.size(), 11u);
    EXPECT_STREQ(table.entries[2].name, "crate");
    EXPECT_STREQ(table.entries[7].name, "enemy_a");
    EXPECT_STREQ(table.entries[10].name, "Door");
    for (int id : {0, 1, 3, 6, 8, 9}) EXPECT_EQ(table.entries[id].name, nullptr) << id;
    // A tracker index of -1 means no tracker entry is linked to the id. Parsing links nothing, so
    // named entries and gaps start out alike.
    for (const auto& e : table.entries) EXPECT_EQ(e.trackerIndex, -1);
}

// Every case must fail with a message that says why, since callers put that message in front of
// the user. The first line must be a count that agrees with the lines after it, and each later
// line needs an id from 1 to 32767, a comma and a name that is not empty.
TEST(ObjectListText, RejectsBadLinesWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "entry count"},
        {"x\n1,a\n", "entry count"},
        {"3\n1,a\n", "the file has 1 lines"},
        {"1\n0,zero\n", "outside 1 to 32767"},
        {"1\n32768,big\n", "outside 1 to 32767"},
        {"1\n-4,neg\n", "outside 1 to 32767"},
        {"1\nname_only\n", "does not start with an id"},
        {"1\n12 crate\n", "does not start with an id"},
        {"1\n5,\n", "names no object"},
    };
    // Each case gets a new table and error string, so text left by an earlier failure cannot
    // satisfy the search for the expected reason.
    for (const Case& c : cases) {
        qel::ObjectTable table;
        std::string error;
        EXPECT_FALSE(qel::ParseObjectListText(c.text, std::strlen(c.text), &table, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

// The binary list also has a record for every id from 0 to the highest one. Objects 1 and 3
// therefore give four records, with record 2 as a gap whose name is empty.
TEST(ObjectListBinary, RoundTripsAndRejectsTruncation) {
    std::map<int32_t, datagen::ObjectListEntry> objects = {{1, {"a", {}}}, {3, {"c", {1, 2}}}};
    const Bytes b = datagen::BuildObjectListBinary(objects);
    std::vector<qel::ObjListRecord> records;
    std::string error;
    ASSERT_TRUE(qel::ParseObjectListBinary(b.data(), b.size(), &records, &error)) << error;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].name, "a");
    EXPECT_TRUE(records[2].name.empty());
    EXPECT_EQ(records[3].dependencies, (std::vector<uint16_t>{1, 2}));
    // The three cuts fall inside the leading four bytes, right after record 0 (4 + 132 bytes), and
    // one byte before the end. A short file has to be refused wherever it stops, the last
    // dependency included.
    for (size_t cut : {size_t{2}, size_t{4 + 132}, b.size() - 1}) {
        EXPECT_FALSE(qel::ParseObjectListBinary(b.data(), cut, &records, &error)) << cut;
    }
    Bytes unterminated = b;
    // Offset 4 + 132 is the start of record 1, whose name field is 128 bytes. Filling the whole
    // field leaves no terminating zero, and the parser must refuse it instead of reading on into
    // the bytes that follow.
    std::memset(&unterminated[4 + 132], 'x', 128);
    EXPECT_FALSE(qel::ParseObjectListBinary(unterminated.data(), unterminated.size(), &records, &error));
}

// Record numbers and dependency ids obey the same range, 1 to 32767. Dependency 40000 would fit in
// an unsigned 16-bit value, so only an explicit range check catches it, and it stands after a
// valid 2 to show that the check goes past the first dependency.
TEST(ObjectListBinary, IdsOutsideOneTo32767AreRejected) {
    struct Case {
        const char* label;
        std::map<int32_t, datagen::ObjectListEntry> objects;
        const char* reason;
    } cases[] = {
        {"record 0 named", {{0, {"zero", {}}}}, "record 0 names an object outside ids 1..32767"},
        {"record past 32767", {{0x8000, {"far", {}}}}, "record 32768 names an object"},
        {"dependency 0", {{1, {"a", {0}}}}, "names id 0, outside 1..32767"},
        {"dependency 40000", {{1, {"a", {2, 40000}}}}, "names id 40000"},
    };
    for (const Case& c : cases) {
        const Bytes b = datagen::BuildObjectListBinary(c.objects);
        std::vector<qel::ObjListRecord> records;
        std::string error;
        EXPECT_FALSE(qel::ParseObjectListBinary(b.data(), b.size(), &records, &error)) << c.label;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << " -> " << error;
    }
    // The edges themselves are fine.
    const Bytes b = datagen::BuildObjectListBinary({{1, {"first", {0x7FFF}}}, {0x7FFF, {"last", {1}}}});
    std::vector<qel::ObjListRecord> records;
    std::string error;
    EXPECT_TRUE(qel::ParseObjectListBinary(b.data(), b.size(), &records, &error)) << error;
}

// Bit 2 is tested before bit 4, and bit 4 before bit 1. Flags 7 (1 + 2 + 4) thus give "physical"
// and 5 (1 + 4) gives "enemy", while "player" needs bit 1 without the other two. With none of them
// set the object's own name is returned.
TEST(ObjectClass, FollowsTheFlagOrder) {
    struct Case {
        uint32_t flags;
        const char* expected;
    } cases[] = {{0, "crate"}, {1, "player"}, {2, "physical"}, {4, "enemy"}, {7, "physical"}, {5, "enemy"}};
    for (const Case& c : cases) EXPECT_STREQ(ObjectClassName(c.flags, "crate"), c.expected) << c.flags;
}

// The game's read stack with the demo archive mounted, resolve handlers and the
// object section registered, and the object list read.
class TrackerTest : public ::testing::Test {
protected:
    // The tracker, the well-known objects and the object list are global, so each test clears them
    // first to avoid seeing what an earlier one left. The folder name must match the one used to
    // build the list's path in the archive, or ReadObjectListText would look elsewhere.
    void SetUp() override {
        InitResolveSections("");
        RegisterObjectSection();
        ObjectTracker_Clear();
        ClearWellKnownObjects();
        OBJLIST_Clear();
        OBJLIST_SetFolderName("PCENGLISH");
    }
    // Undoes SetUp in reverse: loads are drained and resolve objects released while the object
    // section is still registered, because releasing a file calls back into that section to give
    // up its entries. The hooks are global too, so a test that installs one relies on the reset
    // here.
    void TearDown() override {
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        m_stack.Drain();
        ObjectTracker_Clear();
        UnregisterObjectSection();
        ShutdownResolveSections();
        OBJLIST_Clear();
        SetObjectTrackerHooks(ObjectTrackerHooks{});
    }

    // Object list (ids 2 "crate", 7 "particle", 9 "box") and one file per object
    // holding its definition.
    void WriteObjects() {
        std::map<int32_t, datagen::ObjectListEntry> objects = {{2, {"crate", {}}}, {7, {"particle", {}}},
                                                               {9, {"box", {}}}};
        datagen::ArchiveWriter archive;
        archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(objects));
        // Only the object list comes from the archive; the object files are written one by one
        // below. The archive has to be mounted before ReadObjectListText at the end can find the
        // list.
        m_stack.MountArchive(archive, 1);
        for (const auto& [id, o] : objects) {
            datagen::ResFileSpec spec;
            // Each definition carries its id in value16; "particle" (7) is kept
            // when its load is cancelled.
            datagen::ObjectDefinitionSpec def;
            def.value16 = static_cast<int16_t>(id);
            if (id == 7) def.flags2 = kObjectFlagKept;
            // The section id is what ties a definition to its tracker entry, so it must equal the
            // id the list gives to that file's name.
            spec.sections = {datagen::BuildObjectSection(static_cast<uint32_t>(id), def)};
            m_stack.Write(o.name + ".res", datagen::BuildResFile(spec));
        }
        ReadObjectListText();
    }
    static Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    // The index is known as soon as the request is made and stays the same while the load
    // completes, so it can be returned after pumping. The check is an EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    int32_t RequestAndWait(int32_t id, bool addRef) {
        const int32_t index = STREAM_RequestObject(id, addRef);
        EXPECT_TRUE(fstest::PumpUntilIdle(m_stack.Fs()));
        return index;
    }

    // As a fixture member it is destroyed only after TearDown has run, which is why TearDown can
    // still drain it.
    restest::FsStack m_stack;
};

// The text list supplies ids and names, the binary list the dependencies. Name lookup ignores
// case, and it can answer 0 for an unknown name because no valid object has id 0.
TEST_F(TrackerTest, ObjectListFromTheDemoArchive) {
    datagen::ArchiveWriter archive;
    datagen::AddDemoFiles(archive);
    m_stack.MountArchive(archive, 1);
    ReadObjectListText();
    ASSERT_TRUE(ReadObjectListBinary());
    EXPECT_EQ(OBJLIST_FindObjectId("WATERFX"), 3);
    EXPECT_EQ(OBJLIST_FindObjectId("nothing"), 0);
    EXPECT_STREQ(OBJLIST_GetObjectName(2), "particle");
    EXPECT_EQ(OBJLIST_GetObjectName(0), nullptr);
    ASSERT_NE(OBJLIST_GetDependencies(3), nullptr);
    EXPECT_EQ(*OBJLIST_GetDependencies(3), (std::vector<uint16_t>{2}));
}

// Follows the file's reference count through a whole life. The first request makes it 1, a repeat
// without addRef leaves it at 1, a repeat with addRef makes it 2, and two releases bring it to 0,
// which frees the entry and clears both the list's link and the well-known pointer.
TEST_F(TrackerTest, RequestLoadsOnceAndSharesTheEntry) {
    WriteObjects();
    const int32_t a = RequestAndWait(7, false);
    ASSERT_GE(a, 0);
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(a);
    EXPECT_EQ(e->state, kObjectStateLoaded);
    EXPECT_STREQ(e->name, "particle");
    ASSERT_NE(e->objectData, nullptr);
    EXPECT_EQ(static_cast<ObjectDefinition*>(e->objectData)->value16, 7);
    EXPECT_EQ(OBJLIST_GetTable().entries[7].trackerIndex, a);
    // The 2 is a position among the well-known objects, not an object id: here id 2 is "crate",
    // while this slot holds the data of object 7.
    EXPECT_EQ(WellKnownObjectData(2), e->objectData);  // "particle" is well known
    ASSERT_NE(e->resolveObject, nullptr);
    EXPECT_EQ(e->resolveObject->GetRefCount(), 1);
    EXPECT_EQ(RequestAndWait(7, false), a);
    EXPECT_EQ(e->resolveObject->GetRefCount(), 1);
    EXPECT_EQ(RequestAndWait(7, true), a);
    EXPECT_EQ(e->resolveObject->GetRefCount(), 2);
    STREAM_ReleaseObject(7);
    EXPECT_EQ(e->state, kObjectStateLoaded);
    STREAM_ReleaseObject(7);
    // The entry pointer can still be read after the release because entries are slots of the
    // tracker that are marked free, not memory that is given back.
    EXPECT_EQ(e->state, kObjectStateFree);
    EXPECT_EQ(WellKnownObjectData(2), nullptr);
    EXPECT_EQ(OBJLIST_GetTable().entries[7].trackerIndex, -1);
}

// A file may carry other sections ahead of its definition. The two sections are filled with
// different bytes, 0x11 and 0x44, so the first byte of the entry's data tells which one was taken.
TEST_F(TrackerTest, DefinitionAfterAnotherSectionStillFillsTheEntry) {
    std::map<int32_t, datagen::ObjectListEntry> objects = {{4, {"lamp", {}}}};
    datagen::ArchiveWriter archive;
    archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(objects));
    m_stack.MountArchive(archive, 1);
    ReadObjectListText();
    datagen::ResFileSpec spec;
    datagen::ResSectionSpec first, definition;
    first.type = 0;
    first.data = Bytes(8, 0x11);
    definition.type = 11;
    definition.id = 4;
    definition.data = Bytes(24, 0x44);
    spec.sections = {first, definition};
    m_stack.Write("lamp.res", datagen::BuildResFile(spec));
    const int32_t index = RequestAndWait(4, false);
    ASSERT_GE(index, 0);
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    EXPECT_EQ(e->state, kObjectStateLoaded);
    ASSERT_NE(e->objectData, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(e->objectData)[0], 0x44);
    STREAM_ReleaseObject(4);
    EXPECT_EQ(e->state, kObjectStateFree);
}

// Covers both ways an id can lack a name: 3 is a gap inside the table, which ends at 9, and 40000
// lies beyond its end. The second needs a bounds check before the table is indexed.
TEST_F(TrackerTest, RequestOfAnUnnamedIdIsRefused) {
    WriteObjects();
    EXPECT_EQ(STREAM_RequestObject(3, false), -1);
    EXPECT_EQ(STREAM_RequestObject(40000, false), -1);
}

// The corrupt handler is a plain function pointer and cannot capture anything, so the reasons are
// gathered in a static list. That list outlives a single test and has to be cleared before use.
struct ObjectFileRejections {
    static inline std::vector<std::string> reasons;
    static void Handler(const char*, const char* reason) { reasons.push_back(reason); }
};

// The range check must look at the full 32-bit section id. 0x10009 is 65545, and its low 16 bits
// are 9, the id of a valid object; the message quotes 65545, which shows the id was not narrowed
// first.
TEST_F(TrackerTest, ObjectSectionIdOutsideOneTo32767RejectsTheFile) {
    ObjectFileRejections::reasons.clear();
    SetResolveCorruptHandler(&ObjectFileRejections::Handler);
    // 0x10009 was cut to 16 bits and became object 9.
    for (uint32_t id : {0u, 0x8000u, 0x10009u}) {
        datagen::ResFileSpec spec;
        datagen::ResSectionSpec s;
        s.type = 11;
        s.id = id;
        s.data = Bytes(16, 0x42);
        spec.sections = {s};
        const std::string name = "odd" + std::to_string(id) + ".res";
        m_stack.Write(name, datagen::BuildResFile(spec));
        ResolveObject* o = ResolveObject::Load(name.c_str(), nullptr, nullptr, nullptr, nullptr, 2);
        ASSERT_NE(o, nullptr);
        m_stack.Drain();
        // Searching for the low 16 bits would find an entry that had been made under a shortened
        // id.
        EXPECT_EQ(ObjectSection().FindResource(id & 0xFFFFu), -1) << id;
        EXPECT_TRUE(o->GetResourceTable().empty()) << id;
        // A rejected file still leaves a ResolveObject that belongs to the caller, with an empty
        // resource table. Its single reference has to be released like that of a good file.
        EXPECT_EQ(o->Release(), 0);
    }
    // The handler is taken out before the ASSERT below, which would end the test early on failure
    // and leave it installed for later ones.
    SetResolveCorruptHandler(nullptr);
    ASSERT_EQ(ObjectFileRejections::reasons.size(), 3u);
    EXPECT_EQ(ObjectFileRejections::reasons[0], "section 0: object section id 0 is outside 1..32767");
    EXPECT_EQ(ObjectFileRejections::reasons[2], "section 0: object section id 65545 is outside 1..32767");
}

// An object can also arrive as a section of a level file. Its entry then names no file of its own,
// and sectionRefs counts the loaded files that carry the section: 1, then 2, and back to 0, at
// which point the entry becomes free.
TEST_F(TrackerTest, ObjectArrivingInsideAnotherFileIsNotLoadedTwice) {
    WriteObjects();
    datagen::ResFileSpec level;
    datagen::ResSectionSpec s;
    s.type = 11;
    s.id = 9;
    s.data = Bytes(16, 0x99);
    level.sections = {s};
    m_stack.Write("level.res", datagen::BuildResFile(level));
    m_stack.Write("level2.res", datagen::BuildResFile(level));
    ResolveObject* first = ResolveObject::Load("level.res", nullptr, nullptr, nullptr, nullptr, 2);
    m_stack.Drain();
    const int32_t index = ObjectSection().FindResource(9);
    ASSERT_GE(index, 0);
    ObjectTrackerEntry* e = ObjectTracker_GetEntry(index);
    EXPECT_EQ(e->resolveObject, nullptr);
    EXPECT_EQ(e->sectionRefs, 1);
    // Both level files hold identical bytes, so only comparing the pointer can show that the
    // second file did not replace the data already in use.
    void* data = e->objectData;
    ResolveObject* second = ResolveObject::Load("level2.res", nullptr, nullptr, nullptr, nullptr, 2);
    m_stack.Drain();
    EXPECT_EQ(e->sectionRefs, 2);
    EXPECT_EQ(e->objectData, data);
    second->Release();
    EXPECT_EQ(e->state, kObjectStateLoaded);
    first->Release();
    EXPECT_EQ(e->state, kObjectStateFree);
}

// The first argument of AddRequirer is the entry whose list grows, the second the index that is
// added. Once box is released, no list may still hold its index, since a later object could take
// over that slot.
TEST_F(TrackerTest, ReleaseRemovesTheObjectFromEveryRequirerList) {
    WriteObjects();
    const int32_t crate = RequestAndWait(2, false);
    const int32_t box = RequestAndWait(9, false);
    const int32_t particle = RequestAndWait(7, false);
    ASSERT_TRUE(ObjectTracker_AddRequirer(particle, box));
    ASSERT_TRUE(ObjectTracker_AddRequirer(crate, box));
    ASSERT_TRUE(ObjectTracker_AddRequirer(crate, particle));
    STREAM_ReleaseObject(9);
    EXPECT_EQ(ObjectTracker_GetEntry(particle)->requirerCount, 0);
    ASSERT_EQ(ObjectTracker_GetEntry(crate)->requirerCount, 1);
    // Crate's list was box, then particle. Removing box closes the gap, so particle moves to
    // position 0 and the first requirerCount places stay filled.
    EXPECT_EQ(ObjectTracker_GetEntry(crate)->requirers[0], particle);
}

TEST_F(TrackerTest, RequirerListsHoldEachIndexOnceAndAtMostSixteen) {
    ObjectSection section;
    bool skip = false;
    // Starting the resource directly on the section gives a tracker entry with no file or load
    // behind it, which is enough for testing the list. It must therefore be released by hand at
    // the end.
    const int32_t index = section.StartResource(100, 0, 8, &skip);
    EXPECT_TRUE(ObjectTracker_AddRequirer(index, 5));
    EXPECT_FALSE(ObjectTracker_AddRequirer(index, 5));
    // Index 5 is in already, so the fifteen values 6 to 20 bring the list to sixteen. The 99 that
    // follows is new but finds no room, so false can mean a duplicate or a full list.
    for (int32_t r = 6; r < 6 + 15; ++r) EXPECT_TRUE(ObjectTracker_AddRequirer(index, r));
    EXPECT_FALSE(ObjectTracker_AddRequirer(index, 99));
    EXPECT_EQ(ObjectTracker_GetEntry(index)->requirerCount, kObjectMaxRequirers);
    section.ReleaseResource(index);
}

TEST_F(TrackerTest, ReleaseDumpsTheObjectsTheDefinitionNeeds) {
    WriteObjects();
    ObjectTrackerHooks hooks;
    // The hook replaces the whole list of ids with crate and box for whatever definition it is
    // asked about. Releasing particle then gives up one reference to each of them, and crate,
    // which has just one, becomes free.
    hooks.neededObjects = [](const void*, uint32_t, std::vector<int32_t>* ids) { *ids = {2, 9}; };
    SetObjectTrackerHooks(hooks);
    const int32_t crate = RequestAndWait(2, false);
    RequestAndWait(7, false);
    ASSERT_EQ(ObjectTracker_GetEntry(crate)->state, kObjectStateLoaded);
    STREAM_ReleaseObject(7);
    // Its own id (2 is crate's, not particle's) is dumped; 9 is not loaded.
    EXPECT_EQ(ObjectTracker_GetEntry(crate)->state, kObjectStateFree);
}

TEST_F(TrackerTest, ReleasingAnObjectStillLoadingFreesItsEntry) {
    WriteObjects();
    // Nothing is pumped between the request and the release, so the read is still under way when
    // the last reference goes. The drain afterwards lets it finish, and neither the entry nor the
    // file may come back to life.
    const int32_t index = STREAM_RequestObject(2, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateLoading);
    STREAM_ReleaseObject(2);
    m_stack.Drain();
    EXPECT_EQ(ObjectTracker_GetEntry(index)->state, kObjectStateFree);
    EXPECT_EQ(FindResolveObject("crate.res"), nullptr);
}

// Parsing gives every entry a tracker index of -1, so a second read has to carry the existing
// links over. Without that, the next request for object 7 would not find its entry and would load
// the file again. The tracked name must also remain readable once the table has been replaced.
TEST_F(TrackerTest, ObjectListRereadKeepsTrackedEntriesLinked) {
    WriteObjects();
    const int32_t index = RequestAndWait(7, false);
    ReadObjectListText();
    EXPECT_EQ(OBJLIST_GetTable().entries[7].trackerIndex, index);
    EXPECT_STREQ(ObjectTracker_GetEntry(index)->name, "particle");
}

// RequestObjectEntry adds a reference on each call, while GetObjectEntry adds none for an object
// that is already tracked. The count of 2 therefore needs two releases, and until the second the
// entry stays in the loading state and serves no data.
TEST_F(TrackerTest, LoadingObjectIsFreedOnlyAtItsLastReferenceWithoutData) {
    WriteObjects();
    ObjectTrackerEntry* e = STREAM_RequestObjectEntry(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(STREAM_RequestObjectEntry(2), e);
    EXPECT_EQ(e->resolveObject->GetRefCount(), 2);
    EXPECT_EQ(STREAM_GetObjectEntry(2), e);  // no reference added
    EXPECT_EQ(e->resolveObject->GetRefCount(), 2);
    EXPECT_EQ(e->state, kObjectStateLoading);
    EXPECT_EQ(STREAM_GetLoadedObjectData(2), nullptr);
    STREAM_ReleaseObject(2);
    EXPECT_EQ(e->state, kObjectStateLoading);
    STREAM_ReleaseObject(2);
    EXPECT_EQ(e->state, kObjectStateFree);
    m_stack.Drain();
}

// The lookup by id returns data only for a loaded object; crate, which is listed but was never
// requested, gives null. Dumping box drops its only reference and so ends the lookup for it too.
TEST_F(TrackerTest, LoadedDataIsFoundByIdOnceLoaded) {
    WriteObjects();
    const int32_t index = RequestAndWait(9, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(STREAM_GetLoadedObjectData(9), ObjectTracker_GetEntry(index)->objectData);
    EXPECT_EQ(STREAM_GetLoadedObjectData(2), nullptr);
    STREAM_DumpObject(9);
    EXPECT_EQ(STREAM_GetLoadedObjectData(9), nullptr);
    STREAM_DumpObject(0);  // "maybe the player": nothing to release
}

TEST_F(TrackerTest, CancellingForgetsALoadingObjectAndReleasesALoadedOneUnlessKept) {
    WriteObjects();
    // For an object that is not tracked yet, GetObjectEntry starts the load itself, so this entry
    // is still loading when it is cancelled.
    ObjectTrackerEntry* loading = STREAM_GetObjectEntry(9);
    ASSERT_NE(loading, nullptr);
    STREAM_CancelObjectLoad(loading);
    EXPECT_EQ(loading->state, kObjectStateFree);
    EXPECT_EQ(OBJLIST_GetTable().entries[9].trackerIndex, -1);
    // The cancelled read may still be in progress, so it is drained before the next object is
    // requested.
    m_stack.Drain();

    ObjectTrackerEntry* loaded = ObjectTracker_GetEntry(RequestAndWait(2, false));
    ASSERT_EQ(loaded->state, kObjectStateLoaded);
    STREAM_CancelObjectLoad(loaded);  // not kept
    EXPECT_EQ(loaded->state, kObjectStateFree);

    ObjectTrackerEntry* kept = ObjectTracker_GetEntry(RequestAndWait(7, false));
    STREAM_CancelObjectLoad(kept);  // its second flag word carries 0x100
    EXPECT_EQ(kept->state, kObjectStateLoaded);
    // Cancelling left the kept object with its reference, and an ordinary release still frees it.
    // Cancelling a null entry, as in the next call, does nothing.
    STREAM_ReleaseObject(7);
    STREAM_CancelObjectLoad(nullptr);
}

TEST_F(TrackerTest, ReleaseTrackedObjectsDropsEveryFileReferenceAndASecondCallDoesNothing) {
    WriteObjects();
    const int32_t crate = RequestAndWait(2, false);
    ASSERT_EQ(STREAM_RequestObject(2, true), crate);  // a second reference to crate.res
    const int32_t particle = RequestAndWait(7, false);
    ASSERT_EQ(ObjectTracker_GetEntry(crate)->resolveObject->GetRefCount(), 2);
    ASSERT_NE(WellKnownObjectData(2), nullptr);

    ReleaseTrackedObjects();
    // With crate.res held twice, one release per entry would leave it loaded. An empty list of
    // resolve objects shows that both references were dropped.
    EXPECT_EQ(FirstResolveObject(), nullptr) << "every object file went, the shared one too";
    for (int32_t i : {crate, particle}) EXPECT_EQ(ObjectTracker_GetEntry(i)->state, kObjectStateFree) << i;
    EXPECT_EQ(WellKnownObjectData(2), nullptr);
    ReleaseTrackedObjects();
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

// An entry whose file is held by something else (a level file that carried its
// section, say) keeps its data: only its flags and state change.
TEST_F(TrackerTest, ReleaseTrackedObjectsClearsTheKeptBitAndMarksFreeingOnBitZero) {
    WriteObjects();
    ObjectTrackerEntry* kept = ObjectTracker_GetEntry(RequestAndWait(7, false));
    ObjectTrackerEntry* plain = ObjectTracker_GetEntry(RequestAndWait(2, false));
    auto* keptDef = static_cast<ObjectDefinition*>(kept->objectData);
    // The flags are changed through the definition's block pointer, so this entry now has both the
    // kept bit and the free-at-exit bit. The plain entry has neither and serves as the comparison.
    keptDef->block->flags2 |= kObjectFlagFreeAtExit;
    ResolveObject* keptFile = kept->resolveObject;
    ResolveObject* plainFile = plain->resolveObject;
    // Clearing the pointers makes the entries look as if other files held them, so
    // ReleaseTrackedObjects finds no file to release. The references now belong to the test, which
    // gives them back at the end.
    kept->resolveObject = nullptr;
    plain->resolveObject = nullptr;

    ReleaseTrackedObjects();
    EXPECT_EQ(kept->state, kObjectStateFreeing);
    EXPECT_EQ(keptDef->block->flags2, kObjectFlagFreeAtExit) << "the kept bit is gone";
    EXPECT_EQ(plain->state, kObjectStateLoaded);
    EXPECT_EQ(STREAM_GetLoadedObjectData(7), nullptr) << "a freeing object is no longer served";
    EXPECT_EQ(keptFile->GetRefCount(), 1);
    // The file still carries the section, so dropping its last reference takes the entry from
    // freeing to free. The definition lies in that file's data, which is why its flags are checked
    // before this point.
    keptFile->Release();
    plainFile->Release();
    EXPECT_EQ(kept->state, kObjectStateFree);
}

// One file can end the life of another entry's file (shared, or a dependency):
// the later entry must not release what is already gone.
TEST_F(TrackerTest, ReleaseTrackedObjectsSkipsAFileAnEarlierEntryTookAway) {
    WriteObjects();
    const int32_t a = RequestAndWait(2, false);
    const int32_t b = RequestAndWait(9, false);
    // Entries are visited from the lowest index up, so the smaller index is the one whose file
    // goes first, whichever object received it.
    ObjectTrackerEntry* first = ObjectTracker_GetEntry(std::min(a, b));
    ObjectTrackerEntry* second = ObjectTracker_GetEntry(std::max(a, b));
    ResolveObject* secondFile = second->resolveObject;
    ++second->sectionRefs;                       // its section is held elsewhere too
    second->resolveObject = first->resolveObject;  // and it names the first entry's file
    ReleaseTrackedObjects();
    // The pointer has to be cleared without a release, because the first entry has already ended
    // that file. The second entry stays loaded, as its own section is still held.
    EXPECT_EQ(second->resolveObject, nullptr);
    EXPECT_EQ(second->state, kObjectStateLoaded);
    // Takes back the extra count added above, so that releasing the second entry's real file
    // leaves nothing holding the section.
    --second->sectionRefs;
    secondFile->Release();
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

TEST_F(TrackerTest, UnitObjectsAreRequestedAndReleasedExceptPermanentOnes) {
    WriteObjects();
    // SetUp does not clear the list of permanent objects, so this test empties it both before and
    // after use.
    STREAM_ClearPermanentObjects();
    ASSERT_TRUE(STREAM_AddPermanentObject(7));
    datagen::LevelSpec spec;
    // The first field is the object id and the last the starting state. The five intros cover a
    // normal object placed twice, a permanent one, one with no object (id 0) and one whose id is
    // not in the list. The last keeps the not-tracked state, as does the permanent one.
    spec.intros = {{2, 1, "crate_a", 0, kIntroStateNotTracked},
                   {2, 2, "crate_b", 0, kIntroStateHandled},
                   {7, 3, "particle", 0, 0},
                   {0, 4, "marker", 0, kIntroStateHandled},
                   {55, 5, "unlisted", 0, 0}};
    LoadedSection level(datagen::BuildLevelSection(spec));
    StreamUnit unit;
    unit.level = level.As<LevelRecord>();
    STREAM_RequestUnitObjects(&unit);
    const LevelIntro* intros = level.As<LevelRecord>()->intros.first.Get();
    // Two intros of crate: two references to its file.
    ObjectTrackerEntry* crate = STREAM_GetObjectEntry(2);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->resolveObject->GetRefCount(), 2);
    EXPECT_EQ(intros[0].state, 0);                                            // tracked now
    EXPECT_EQ(intros[1].state, kIntroStateHandled | kIntroStateHandledCopy);
    EXPECT_EQ(OBJLIST_GetTable().entries[7].trackerIndex, -1);                // permanent: not requested
    EXPECT_EQ(intros[2].state, kIntroStateNotTracked);
    EXPECT_EQ(intros[3].state, kIntroStateHandled);                           // no object: untouched
    EXPECT_EQ(intros[4].state, kIntroStateNotTracked);

    // Release mirrors the request and drops one reference per intro of crate. A single release
    // would leave the count at 1 and the object still tracked.
    STREAM_ReleaseUnitObjects(&unit);
    EXPECT_EQ(crate->state, kObjectStateFree);
    STREAM_ClearPermanentObjects();
    StreamUnit empty;
    STREAM_RequestUnitObjects(&empty);  // no level record: nothing
    STREAM_ReleaseUnitObjects(nullptr);
}

// Adding an id that is already held succeeds without using another place. So 5 takes one place
// although it is added twice, the loop fills the remaining capacity minus one, and the new id 1 is
// refused.
TEST(PermanentObjects, HoldEachIdOnceUpToTheirCapacity) {
    STREAM_ClearPermanentObjects();
    EXPECT_TRUE(STREAM_AddPermanentObject(5));
    EXPECT_TRUE(STREAM_AddPermanentObject(5));
    EXPECT_TRUE(STREAM_IsPermanentObject(5));
    EXPECT_FALSE(STREAM_IsPermanentObject(6));
    for (uint16_t id = 100; id < 100 + kPermanentObjectCapacity - 1; ++id) EXPECT_TRUE(STREAM_AddPermanentObject(id));
    EXPECT_FALSE(STREAM_AddPermanentObject(1));
    STREAM_ClearPermanentObjects();
    EXPECT_FALSE(STREAM_IsPermanentObject(5));
}

TEST_F(TrackerTest, StreamInitClearsTheTablesAndReadsTheListsOnce) {
    datagen::ArchiveWriter archive;
    datagen::AddDemoFiles(archive);
    m_stack.MountArchive(archive, 1);
    // The unit id 12 serves as a marker. The first STREAM_Init resets the slot to -1, and the
    // second must leave the marker alone, because the binary list is already loaded and the call
    // returns without clearing the tables.
    STREAM_GetUnitSlot(3)->unitId = 12;
    STREAM_Init();
    EXPECT_EQ(STREAM_GetUnitSlot(3)->unitId, -1);
    EXPECT_TRUE(OBJLIST_IsBinaryLoaded());
    EXPECT_EQ(OBJLIST_FindObjectId("waterfx"), 3);
    STREAM_GetUnitSlot(3)->unitId = 12;
    STREAM_Init();  // objlist.dat already read: nothing more
    EXPECT_EQ(STREAM_GetUnitSlot(3)->unitId, 12);
    // Unit slots are global, so the marker is removed before other tests run.
    STREAM_GetUnitSlot(3)->unitId = -1;
}

using TrackerDeathTest = TrackerTest;

// Every id from 1 to kObjectTrackerSize takes a slot, and one more id has nowhere to go. That ends
// the process instead of returning an error. The "threadsafe" style runs the statement in a newly
// started copy of the test program, so the filled tracker never exists in the parent.
TEST_F(TrackerDeathTest, FullTrackerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ObjectSection section;
            bool skip = false;
            for (uint32_t id = 1; id <= kObjectTrackerSize; ++id) section.StartResource(id, 0, 4, &skip);
            section.StartResource(kObjectTrackerSize + 1, 0, 4, &skip);
        },
        restest::ExitedWithFailure, "Out of objecttracker space!");
}

// Requesting an unknown id merely returns -1, but requesting an unknown name ends the game, so
// callers that can go on without the object should look up the id first.
TEST_F(TrackerDeathTest, UnknownObjectNameIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteObjects();
            STREAM_RequestObjectByName("no_such_thing");
        },
        restest::ExitedWithFailure, "Unable to get ID for object: no_such_thing");
}

TEST_F(TrackerDeathTest, DamagedObjectListIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            datagen::ArchiveWriter archive;
            archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), "1\n0,zero\n");
            m_stack.MountArchive(archive, 1);
            ReadObjectListText();
        },
        restest::ExitedWithFailure, "Corrupt object list .*objectlist.txt: line 2 has id 0");
}

}  // namespace

namespace {

// The online bank with a death-reset table of two entries; `claimed` (when
// not 0) overrides the count the bank claims.
datagen::ResSectionSpec OnlineBank(uint32_t id, uint32_t claimed = 0) {
    datagen::ResSectionSpec s = datagen::BuildOnlineDataBankSection(id, {{4, 0, 0}, {5, 1, 0}});
    // Only the count is overwritten. The section keeps its size and its two entries, so a larger
    // claim makes the table reach past the end of the data.
    if (claimed != 0) datagen::PutWord(s.data, offsetof(OnlineDataBankRecord, deathResetCount), claimed);
    return s;
}

// The twelve banks in the object list, each in its own file but `missing`.
void WriteBanks(restest::FsStack& stack, const std::string& missing, size_t generalSize = 1024,
                bool shortLevelInfo = false, uint32_t onlineClaimed = 0) {
    std::map<int32_t, datagen::ObjectListEntry> objects;
    // Ids follow the order of the bank names starting at 30, which is where the numbers in the
    // tests come from: 30 is the general bank, 37 the online bank and 38 the level-info bank.
    for (int32_t i = 0; i < kGlobalBankCount; ++i) objects[30 + i] = {kGlobalBankNames[i], {}};
    datagen::ArchiveWriter archive;
    archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(objects));
    stack.MountArchive(archive, 1);
    for (const auto& [id, o] : objects) {
        // The missing bank stays in the object list and only its file is left out, so the request
        // is accepted and it is the load that fails.
        if (o.name == missing) continue;
        datagen::ResSectionSpec s;
        s.type = 11;
        s.id = static_cast<uint32_t>(id);
        // Zero-filled data is enough for banks whose contents are not checked. With shortLevelInfo
        // set, the level-info bank also keeps these 16 bytes, too few for its definition.
        s.data = Bytes(o.name == "generalbank" ? generalSize : 16, 0);
        // The level-info bank is checked at load: an empty level set.
        if (o.name == "levelinfosbank" && !shortLevelInfo)
            s = datagen::BuildLevelInfoBankSection(static_cast<uint32_t>(id), datagen::LevelSetSpec{});
        if (o.name == "onlinedatabank") s = OnlineBank(static_cast<uint32_t>(id), onlineClaimed);
        datagen::ResFileSpec spec;
        spec.sections = {s};
        stack.Write(o.name + ".res", datagen::BuildResFile(spec));
    }
    ReadObjectListText();
}

}  // namespace

// Checks that each bank pointer is the same block the tracker serves under the bank's id. The
// online table is read with the entry's data size as its bound, and its second entry, unit 5 with
// allowed 1, is the one written by OnlineBank.
TEST_F(TrackerTest, GlobalBanksLoadAndKeepTheirDataBlocks) {
    WriteBanks(m_stack, "");
    LoadGlobalBanks();
    m_stack.Drain();
    const GlobalBanks& banks = GetGlobalBanks();
    ASSERT_NE(banks.general.data, nullptr);
    EXPECT_EQ(banks.general.data, STREAM_GetLoadedObjectData(30));
    EXPECT_EQ(banks.onlineData.data, STREAM_GetLoadedObjectData(37));
    uint32_t deathResets = 0;
    const DeathResetEntry* table =
        OnlineDataBank_DeathResets(banks.onlineData.data, banks.onlineData.entry->dataSize, &deathResets);
    ASSERT_EQ(deathResets, 2u);
    EXPECT_EQ(table[1].unitId, 5);
    EXPECT_EQ(table[1].allowed, 1);
    ASSERT_EQ(banks.levelInfoEntries.size(), 2u);
    EXPECT_EQ(banks.levelInfoEntries[1], nullptr);
    EXPECT_EQ(banks.levelInfoData[0], STREAM_GetLoadedObjectData(38));
    EXPECT_EQ(banks.fingerprint, STREAM_GetLoadedObjectData(41));
    EXPECT_EQ(WellKnownObjectData(6), banks.general.data);  // "generalbank" is well known
    ASSERT_NE(LevelSet_Get(0), nullptr);
    EXPECT_EQ(LevelSet_Get(0)->count, 0);
    // The level set and the bank pointers refer to data that TearDown releases, so both globals
    // are emptied here to keep later tests from reaching freed memory.
    LevelSet_Install(0, nullptr);
    GetGlobalBanks() = GlobalBanks{};
}

TEST_F(TrackerDeathTest, BankThatDoesNotLoadEndsTheGameNamingItsFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteBanks(m_stack, "menulistbank");
            LoadGlobalBanks();
        },
        restest::ExitedWithFailure, "Global data bank menulistbank.res could not be loaded");
}

// The fourth argument leaves the level-info bank at 16 zero bytes. The file itself loads, so the
// failure is reported as corrupt rather than as a bank that could not be loaded.
TEST_F(TrackerDeathTest, LevelInfoBankWithoutItsLevelSetIsCorrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteBanks(m_stack, "", 1024, true);
            LoadGlobalBanks();
        },
        restest::ExitedWithFailure, "Global data bank levelinfosbank.res is corrupt: too short for its object definition");
}

// The bank claims 1000 death-reset entries but holds two. The count has to be compared with the
// size of the data before the table is used.
TEST_F(TrackerDeathTest, AnOnlineBankWhoseDeathResetTableLeavesItIsCorrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteBanks(m_stack, "", 1024, false, 1000);
            LoadGlobalBanks();
        },
        restest::ExitedWithFailure, "Global data bank onlinedatabank.res is corrupt: death-reset table outside the bank");
}

// Four bytes below the minimum size is already refused, so the check concerns the whole binding
// table and not just its start.
TEST_F(TrackerDeathTest, GeneralBankTooShortForItsBindingTableIsCorrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            WriteBanks(m_stack, "", kGeneralBankMinSize - 4);
            LoadGlobalBanks();
        },
        restest::ExitedWithFailure, "Global data bank generalbank.res is corrupt: too short for its binding table");
}
