// Resource files: sharing, language selection, fixups, dependencies, release
// while reading, reloads and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/memory/ref32.h"
#include "data/res/dtp_data_section.h"
#include "data/res/keyed_block_section.h"
#include "data/res/resolve_object.h"
#include "datagen/container_writer.h"
#include "datagen/res_writer.h"
#include "recording_section.h"
#include "res_test_support.h"

namespace {

using datagen::Bytes;
using datagen::ResFileSpec;
using datagen::ResSectionSpec;
using restest::FsStack;
using restest::RecordingSection;

constexpr uint8_t kRecType = 2;  // the recording handler stands in for type 2

// Byte i is seed + 7 * i, cut to 8 bits: seed 1 gives 1, 8, 15. Blocks with different seeds differ
// at every position, so a comparison also catches data that landed in the wrong section.
Bytes Filled(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// The default mask has every bit set, so a section without an explicit mask is read under
// whichever language the stack selects.
ResSectionSpec Section(uint8_t type, uint32_t id, Bytes data, uint32_t languageMask = 0xFFFFFFFFu) {
    ResSectionSpec s;
    s.type = type;
    s.id = id;
    s.data = std::move(data);
    s.languageMask = languageMask;
    return s;
}

// The corrupt handler is a plain function pointer with no user argument, so the reasons are kept
// in static storage and cleared in SetUp.
struct Corruptions {
    static inline std::vector<std::string> reasons;
    static void Handler(const char*, const char* reason) { reasons.push_back(reason); }
};

struct Diagnostics {
    static inline std::vector<std::string> lines;
    static void Hook(const char* text) { lines.push_back(text); }
};

// Small handles that differ from the identifiers they answer for (table-3
// fixups keep only 16 bits of a handle).
class IndexSection : public ResolveSection {
public:
    void ReleaseResource(int32_t) override {}
    uint32_t HandleResourceData(int32_t, const void*, uint32_t count, uint32_t) override { return count; }
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void* GetBaseResourcePointer(int32_t) override { return nullptr; }
    uint32_t GetResourceSize(int32_t) override { return 0; }
    int32_t GetRefCount(int32_t) override { return 1; }
    // Only 42 is known, and its handle 7 differs from the identifier, so a patched word shows
    // whether the lookup really ran. The -1 is what a table-3 miss merges into its word.
    int32_t FindResource(uint32_t id) override { return id == 42 ? 7 : -1; }
};

// A keyed block handler that also serves device reloads (type 6).
class DeviceSection : public KeyedBlockSection {
public:
    // Goes through the ordinary start, so a resource that already exists is shared and doNotLoad
    // comes back set. The counter shows that the reload took this entry.
    int32_t StartDeviceResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override {
        ++deviceStarts;
        return StartResource(id, arg, size, doNotLoad);
    }
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override {
        // Counted even if the base class takes none of the bytes, so 0 means that no data was
        // offered at all.
        ++dataCalls;
        return KeyedBlockSection::HandleResourceData(handle, bytes, count, offset);
    }
    int deviceStarts = 0;
    int dataCalls = 0;
};

class ResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        RegisterSectionHandler(kRecType, &m_rec);
        Corruptions::reasons.clear();
        Diagnostics::lines.clear();
        SetResolveDiagnosticHook(&Diagnostics::Hook);
    }
    void TearDown() override {
        // The order matters: reads finish first, then the files are released while their section
        // handlers are still registered, and only then are the handlers and the store taken down.
        // Releasing after the handler is gone would leave m_rec with live blocks.
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        RegisterSectionHandler(kRecType, nullptr);
        ShutdownResolveSections();
        DTP_ClearStore();
        SetResolveCorruptHandler(nullptr);
        SetResolveDiagnosticHook(nullptr);
    }

    // Damage ends the process by default. A test that wants to look at the state afterwards calls
    // this before the damaged data is read; TearDown restores the default.
    void NonFatal() { SetResolveCorruptHandler(&Corruptions::Handler); }

    void Write(const std::string& name, const ResFileSpec& spec) { m_stack.Write(name, datagen::BuildResFile(spec)); }

    // Loads and pumps until the file has been read (or the read ended).
    ResolveObject* LoadAndWait(const char* name, void** out = nullptr) {
        ResolveObject* o = ResolveObject::Load(name, nullptr, nullptr, nullptr, out, qel::kFilePriorityNormal);
        if (o) {
            // The file is looked up by name on every turn instead of through the returned pointer,
            // so the wait also ends if the object disappears while pumping.
            EXPECT_TRUE(fstest::PumpUntil(m_stack.Fs(), [name] {
                ResolveObject* f = FindResolveObject(name);
                return !f || !f->IsLoading();
            }));
        }
        // Pumps on until the stack is idle, which also covers reads begun by the file's
        // completion, such as those of its dependencies.
        m_stack.Drain();
        return o;
    }

    FsStack m_stack;
    // Declared after the stack and so destroyed before it; TearDown has to drain the reads and
    // unregister this handler first.
    RecordingSection m_rec;
};

TEST_F(ResolveTest, Load_SameNameIsSharedAndCounted) {
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 5, Filled(40, 1))};
    Write("a.res", spec);
    ResolveObject* first = LoadAndWait("a.res");
    ASSERT_NE(first, nullptr);
    // The name is matched without regard to case, so this gives a second reference to the same
    // object and starts no section again.
    ResolveObject* second = LoadAndWait("A.RES");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(m_rec.Count("start"), 1);
    ResolveObject* holder = first;
    // The helper clears the caller's pointer only when the release destroyed the object. With the
    // count going from 2 to 1 the pointer stays.
    ReleaseResolveObjectRef(&holder);
    EXPECT_EQ(holder, first);  // still alive: the holder keeps pointing at it
    EXPECT_EQ(FindResolveObject("a.res"), first);
    EXPECT_EQ(m_rec.Count("release"), 0);
    ReleaseResolveObjectRef(&holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(FindResolveObject("a.res"), nullptr);
    EXPECT_EQ(m_rec.Count("release"), 1);
}

TEST_F(ResolveTest, Load_MissingFileGivesNone) {
    EXPECT_EQ(ResolveObject::Load("nothing.res", nullptr, nullptr, nullptr, nullptr, 2), nullptr);
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

TEST_F(ResolveTest, Load_DeliversEverySectionAndCallsBack) {
    ResFileSpec spec;
    // Alignment and a skip of 5 bytes put gaps between the header and the data, so the byte
    // comparisons below also check that the parser steps over them.
    spec.aligned = true;
    spec.skipSize = 5;
    // The mix covers an odd size, a type 0 section between two recorded ones, a section of 70000
    // bytes, and one with no data.
    spec.sections = {Section(kRecType, 1, Filled(33, 1)), Section(0, 0, Filled(100, 2)),
                     Section(kRecType, 2, Filled(70000, 3)), Section(kRecType, 3, {})};
    spec.sections[0].subType = 0x55;
    spec.sections[0].handlerArg = 0x1234;
    Write("b.res", spec);
    struct Seen {
        void* base = nullptr;
        int calls = 0;
        ResolveObject* object = nullptr;
    } seen;
    void* out = nullptr;
    ResolveObject* o = ResolveObject::Load(
        "b.res",
        [](void* base, void* user, void*, ResolveObject* object) {
            auto* s = static_cast<Seen*>(user);
            s->base = base;
            s->object = object;
            ++s->calls;
        },
        &seen, nullptr, &out, qel::kFilePriorityNormal);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(fstest::PumpUntil(m_stack.Fs(), [&] { return seen.calls > 0; }));
    EXPECT_EQ(seen.object, o);
    // The callback and the out pointer both receive the base pointer of the file's first section.
    EXPECT_EQ(seen.base, m_rec.Data(1));
    EXPECT_EQ(out, m_rec.Data(1));
    EXPECT_EQ(m_rec.lastSubType, 0);  // the last start was section 3's
    EXPECT_EQ(0, std::memcmp(m_rec.Data(1), spec.sections[0].data.data(), 33));
    EXPECT_EQ(0, std::memcmp(m_rec.Data(2), spec.sections[2].data.data(), 70000));
    // The table has a row for each of the four sections, the empty one included, in file order:
    // row 1 is the type 0 section.
    ASSERT_EQ(o->GetResourceTable().size(), 4u);
    EXPECT_EQ(0, std::memcmp(qel::ArenaPointer(static_cast<uint32_t>(o->GetResourceTable()[1].handle)),
                             spec.sections[1].data.data(), 100));
    // A section of no data is started but gets neither data nor an end.
    EXPECT_EQ(m_rec.log, (std::vector<std::string>{"start:1", "start:2", "start:3", "end:1", "end:2", "loaded:1",
                                                   "loaded:2", "loaded:3"}));
    // Even if the 70000 bytes of resource 2 came in several pieces, they appear as one entry here.
    // Resource 3 is missing because it has no data.
    EXPECT_EQ(m_rec.dataCalls, (std::vector<uint32_t>{1, 2}));
}

TEST_F(ResolveTest, Load_KeepsTheSubTypeAndHandlerArgument) {
    ResFileSpec spec;
    // One section only, because the recording handler remembers just the sub-type and argument of
    // the latest start.
    spec.sections = {Section(kRecType, 1, Filled(8, 1))};
    spec.sections[0].subType = 0x55;
    spec.sections[0].handlerArg = 0x1234;
    Write("c.res", spec);
    LoadAndWait("c.res");
    EXPECT_EQ(m_rec.lastSubType, 0x55);
    EXPECT_EQ(m_rec.lastArg, 0x1234);
}

TEST_F(ResolveTest, Language_OneIdWithTwoLanguagesLoadsOneSection) {
    ResFileSpec spec;
    spec.sections = {Section(7, 42, Filled(16, 1), 1), Section(7, 42, Filled(16, 9), 2),
                     Section(kRecType, 3, Filled(8, 3), 1)};
    datagen::ArchiveWriter archive;
    archive.AddFile("lang.res", datagen::BuildResFile(spec));
    // The stack now selects language 2. Of the masks 1, 2 and 1 only the middle one shares a bit
    // with it, so one section is loaded and the table has one row.
    m_stack.MountArchive(archive, 2);
    ResolveObject* o = LoadAndWait("lang.res");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->GetResourceTable().size(), 1u);
    EXPECT_EQ(o->GetResourceTable()[0].handle, 42);
    ASSERT_NE(DTP_GetLoadedData(42), nullptr);
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), spec.sections[1].data.data(), 16));
    EXPECT_EQ(m_rec.Count("start"), 0);
    // The skipped sections count here too: masks 1 and 2 have no bit in common, so the result is
    // 0.
    EXPECT_EQ(o->GetLanguageAnd(), 1u & 2u);
}

TEST_F(ResolveTest, Fixups_EveryTableIsApplied) {
    // Something to find: recording resource 77 and data-table item 42.
    ResFileSpec lib;
    // This file stays loaded until TearDown, since the lookups in the second file find only
    // resources that are present at that time.
    lib.sections = {Section(kRecType, 77, Filled(32, 5)), Section(7, 42, Filled(8, 6))};
    Write("lib.res", lib);
    ASSERT_NE(LoadAndWait("lib.res"), nullptr);

    // Identifier 42 of type 9 has handle 7: the patched word shows which was used.
    IndexSection index;
    RegisterSectionHandler(9, &index);
    ResSectionSpec a = Section(0, 0, Bytes(64, 0));
    datagen::PutWord(a.data, 8, 77);                 // table 2: id -> handle
    datagen::PutWord(a.data, 12, 0xABCD0000u | 42);  // table 3: low half of id 42
    datagen::PutWord(a.data, 16, 77);                // table 4: id -> base pointer
    datagen::PutWord(a.data, 20, 999);               // table 4 miss
    datagen::PutWord(a.data, 24, 0x12340000u | 43);  // table 3 miss
    // Table 0 works in bytes: the word at byte 0 is to point at byte 16 of the same section.
    a.table0 = {{0, 16}};
    // Section index, word index, then target byte: word 1, at byte 4, is to point at byte 8 of
    // section 1.
    a.table1 = {{1, 1, 8}};
    // Word index and type: word 2 is the one at byte 8, which holds identifier 77.
    a.table2 = {{2, kRecType}};
    // Here the last number is a byte offset. Byte 12 holds identifier 42, which is found, and byte
    // 24 holds 43, which is not.
    a.table3 = {{9, 0, 12}, {9, 0, 24}};
    // Words 4 and 5 are at bytes 16 and 20: identifier 77 is found, 999 is not.
    a.table4 = {{4, kRecType}, {5, kRecType}};
    a.id = 500;
    ResFileSpec spec;
    spec.sections = {a, Section(0, 0, Filled(24, 7))};
    Write("fix.res", spec);
    ResolveObject* o = LoadAndWait("fix.res");
    ASSERT_NE(o, nullptr);
    auto* data = static_cast<uint8_t*>(qel::ArenaPointer(static_cast<uint32_t>(o->GetResourceTable()[0].handle)));
    auto* other = static_cast<uint8_t*>(qel::ArenaPointer(static_cast<uint32_t>(o->GetResourceTable()[1].handle)));
    // Patched words hold arena offsets, not native pointers, so they fit in 32 bits.
    EXPECT_EQ(qel::LoadLE32(data + 0), qel::ArenaOffsetOf(data + 16));
    EXPECT_EQ(qel::LoadLE32(data + 4), qel::ArenaOffsetOf(other + 8));
    EXPECT_EQ(static_cast<int32_t>(qel::LoadLE32(data + 8)), m_rec.FindResource(77));
    // Only the low half is replaced, 42 by handle 7; the high half 0xABCD is kept.
    EXPECT_EQ(qel::LoadLE32(data + 12), 0xABCD0000u | 7u);
    // A miss ORs the "not loaded" handle (-1) into the word.
    EXPECT_EQ(qel::LoadLE32(data + 24), 0xFFFFFFFFu);
    EXPECT_EQ(qel::LoadLE32(data + 16), qel::ArenaOffsetOf(m_rec.Data(77)));
    // A table-4 miss stores 0, unlike table 3, where a miss leaves the word with all bits set.
    EXPECT_EQ(qel::LoadLE32(data + 20), 0u);
    RegisterSectionHandler(9, nullptr);
    // The patched word is a Ref32 that leads back to the target.
    EXPECT_EQ(qel::Ref32<uint8_t>::FromOffset(qel::LoadLE32(data + 16)).Get(), m_rec.Data(77));
    // Only the table-4 miss is reported. The table-3 miss on identifier 43 adds no line.
    ASSERT_EQ(Diagnostics::lines.size(), 1u);
    EXPECT_EQ(Diagnostics::lines[0], "Resource 500 (type 0, file fix.res) can't find resource 999 (type 2)");
}

TEST_F(ResolveTest, Dependencies_LoadAfterTheParentAndGoWithIt) {
    ResFileSpec dep;
    dep.sections = {Section(kRecType, 10, Filled(4, 1))};
    Write("dep1.res", dep);
    dep.sections[0].id = 11;
    Write("dep2.res", dep);
    ResFileSpec parent;
    // Dependencies are named without an extension; the files looked up for them end in ".res".
    parent.dependencies = {"dep1", "dep2"};
    parent.sections = {Section(kRecType, 1, Filled(4, 1))};
    Write("parent.res", parent);
    ResolveObject* o = LoadAndWait("parent.res");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(fstest::PumpUntilIdle(m_stack.Fs()));
    ASSERT_EQ(o->GetDependencies().size(), 2u);
    ASSERT_NE(FindResolveObject("dep1.res"), nullptr);
    ASSERT_NE(FindResolveObject("dep2.res"), nullptr);
    EXPECT_EQ(m_rec.Count("resolve-object"), 2);
    // The parent's last reference also gives up its references on both dependencies. Each file had
    // one recorded section, hence three releases in all.
    EXPECT_EQ(o->Release(), 0);
    EXPECT_EQ(FindResolveObject("dep1.res"), nullptr);
    EXPECT_EQ(FindResolveObject("dep2.res"), nullptr);
    EXPECT_EQ(m_rec.Count("release"), 3);
}

TEST_F(ResolveTest, Release_WhileReadingTakesOnlyTheCancelPath) {
    ResFileSpec spec;
    // The 3 MB section in the middle leaves room to stop the read partway through it.
    spec.sections = {Section(kRecType, 1, Filled(100, 1)), Section(kRecType, 2, Filled(3 << 20, 2)),
                     Section(kRecType, 3, Filled(100, 3))};
    Write("big.res", spec);
    ResolveObject* o = ResolveObject::Load("big.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(o, nullptr);
    // Until section 2 is partly in.
    ASSERT_TRUE(fstest::PumpUntil(m_stack.Fs(), [this] { return m_rec.bytesTaken > 200; }));
    // Section 1 has only 100 bytes, so a total above 200 means it has ended and section 2 is under
    // way but not complete.
    ASSERT_EQ(m_rec.Count("end"), 1);
    EXPECT_EQ(o->Release(), 0);
    EXPECT_EQ(FindResolveObject("big.res"), nullptr);
    m_stack.Drain();
    EXPECT_EQ(m_rec.Count("loaded"), 0);
    EXPECT_EQ(m_rec.Count("release"), 1);  // section 1, complete
    // Every section is started before any data is delivered, so section 3 has to be cancelled
    // although none of its bytes arrived.
    EXPECT_EQ(m_rec.Count("cancel"), 2);   // sections 2 and 3, begun
    EXPECT_TRUE(m_rec.resources.empty());
}

TEST_F(ResolveTest, Release_BeforeTheReadStartsStartsNothing) {
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 1, Filled(100, 1))};
    Write("q.res", spec);
    ResolveObject* o = ResolveObject::Load("q.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(o, nullptr);
    // Nothing has been pumped yet, so the header has not been parsed. With no section started,
    // neither a cancel nor a release is due.
    EXPECT_EQ(o->Release(), 0);
    m_stack.Drain();
    EXPECT_TRUE(m_rec.log.empty());
}

TEST_F(ResolveTest, Container_ResourceFileStoredCompressedLoadsTheSame) {
    restest::WorkerScope workers(2);
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 1, Filled(300000, 1)), Section(kRecType, 2, Filled(5000, 2))};
    const Bytes plain = datagen::BuildResFile(spec);
    // With 65536-byte blocks the file of a little over 305000 bytes needs five, so section 1
    // crosses several block borders.
    m_stack.Write("z.res", datagen::BuildContainer(plain, 65536, datagen::ContainerPacking::Alternate));
    ASSERT_NE(LoadAndWait("z.res"), nullptr);
    EXPECT_EQ(0, std::memcmp(m_rec.Data(1), spec.sections[0].data.data(), 300000));
    EXPECT_EQ(0, std::memcmp(m_rec.Data(2), spec.sections[1].data.data(), 5000));
}

TEST_F(ResolveTest, Load_HeaderSpanningSeveralOffersIsGathered) {
    restest::WorkerScope workers(0);
    // 300 section records (6 KB) arrive as the output of many 16-byte blocks,
    // a few KB per offer.
    ResFileSpec spec;
    // A section record takes 20 bytes, so 300 of them make 6000 bytes. The identifiers run from
    // 1000 to 1299, and the last one is compared below to show that no record was lost or shifted.
    for (uint32_t i = 0; i < 300; ++i) spec.sections.push_back(Section(kRecType, 1000 + i, Filled(20, uint8_t(i))));
    const Bytes plain = datagen::BuildResFile(spec);
    m_stack.Write("many.res", datagen::BuildContainer(plain, 16, datagen::ContainerPacking::Stored));
    ResolveObject* o = LoadAndWait("many.res");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetResourceTable().size(), 300u);
    EXPECT_EQ(m_rec.Count("loaded"), 300);
    EXPECT_EQ(0, std::memcmp(m_rec.Data(1299), spec.sections[299].data.data(), 20));
}

TEST_F(ResolveTest, SectionFilter_LoadsOnlyListedSectionsAndIsNotShared) {
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 1, Filled(8, 1)), Section(kRecType, 2, Filled(8, 2)),
                     Section(0, 3, Filled(8, 3))};
    Write("f.res", spec);
    ResolveObject* o = ResolveObject::Load("f.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(o, nullptr);
    // Each filter entry is an identifier followed by a type. Setting it after Load works because
    // sections are chosen only once the read is pumped.
    o->SetSectionFilter({{2, kRecType}});
    // A filtered object is no longer found by name; otherwise a later load of the file could share
    // an object that lacks most of its sections.
    EXPECT_EQ(FindResolveObject("f.res"), nullptr);
    m_stack.Drain();
    EXPECT_EQ(m_rec.log, (std::vector<std::string>{"start:2", "end:2", "loaded:2"}));
    ASSERT_EQ(o->GetResourceTable().size(), 1u);
    EXPECT_EQ(o->Release(), 0);
    EXPECT_TRUE(m_rec.resources.empty());
}

TEST_F(ResolveTest, Reload_OneTypeReadsItsSectionsAgain) {
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 1, Filled(10, 1)), Section(0, 0, Filled(10, 2))};
    Write("r.res", spec);
    ResolveObject* o = LoadAndWait("r.res");
    ASSERT_NE(o, nullptr);
    // Drops the entries of the first load, so the log below holds the reload alone.
    m_rec.log.clear();
    // Only the recorded type is read again; the type 0 section keeps its row and its block.
    ReloadResolveObjects(kRecType, true);
    m_stack.Drain();
    // The shared start counts up; the old reference is dropped at the merge.
    EXPECT_EQ(m_rec.log, (std::vector<std::string>{"start:1", "end:1", "release:1", "loaded:1"}));
    EXPECT_EQ(o->GetResourceTable().size(), 2u);
    // The reload's start raised the count to 2, and the release of the old reference brought it
    // back to 1.
    EXPECT_EQ(m_rec.resources.begin()->second.refs, 1);
}

TEST_F(ResolveTest, Reload_LanguageChangeReplacesOnlyLanguageSections) {
    ResFileSpec spec;
    // Items 42 and 5 exist once for each language. Resource 6 has mask 3, which covers both
    // languages, so a change from 1 to 2 has no reason to touch it.
    spec.sections = {Section(7, 42, Filled(16, 1), 1), Section(7, 42, Filled(16, 9), 2),
                     Section(kRecType, 5, Filled(8, 3), 1), Section(kRecType, 5, Filled(8, 4), 2),
                     Section(kRecType, 6, Filled(8, 5), 3)};
    datagen::ArchiveWriter archive;
    archive.AddFile("l.res", datagen::BuildResFile(spec));
    m_stack.MountArchive(archive, 1);
    ResolveObject* o = LoadAndWait("l.res");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), spec.sections[0].data.data(), 16));
    m_rec.log.clear();
    // The mask is switched before the reload, so that the new read selects the language 2
    // sections.
    m_stack.Multi().SetLanguageMask(2);
    ReloadResolveObjectsForLanguage(1, 2);
    m_stack.Drain();
    // The data-table item is replaced in place, keeping its handle.
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), spec.sections[1].data.data(), 16));
    // The recording handler cannot replace: old released, new started; 6 kept.
    EXPECT_EQ(m_rec.log, (std::vector<std::string>{"release:5", "start:5", "end:5", "loaded:5"}));
    EXPECT_EQ(0, std::memcmp(m_rec.Data(5), spec.sections[3].data.data(), 8));
    EXPECT_NE(m_rec.Data(6), nullptr);
    // The rows for items 42, 5 and 6 remain. The new language replaces rows instead of adding to
    // them.
    EXPECT_EQ(o->GetResourceTable().size(), 3u);
}

TEST_F(ResolveTest, Reload_LanguageChangeEndingEarlyReleasesEverySectionOnce) {
    NonFatal();
    // Resource 5 exists once per language; section 4 is read only for language 2.
    ResFileSpec spec;
    spec.sections = {Section(kRecType, 5, Filled(8, 3), 1), Section(kRecType, 5, Filled(8, 4), 2),
                     Section(kRecType, 6, Filled(8, 5), 3), Section(0, 9, Filled(16, 6), 2)};
    // The archive in front gives the stack its language mask; the file itself
    // is read from the folder behind it, where the test can change it.
    datagen::ArchiveWriter archive;
    archive.AddFile("unused.bin", Bytes(4, 0));
    m_stack.MountArchive(archive, 1);
    Write("l.res", spec);
    ResolveObject* o = LoadAndWait("l.res");
    ASSERT_NE(o, nullptr);
    // Language 1 matches mask 1 of the first resource 5 and mask 3 of resource 6, which gives two
    // rows; the type 0 section is left out.
    ASSERT_EQ(o->GetResourceTable().size(), 2u);
    // The file changes on disk: the language-2 section now patches outside itself.
    spec.sections[3].table0 = {{13, 0}};
    Write("l.res", spec);
    m_rec.log.clear();
    m_stack.Multi().SetLanguageMask(2);
    ReloadResolveObjectsForLanguage(1, 2);
    m_stack.Drain();
    ASSERT_EQ(Corruptions::reasons.size(), 1u);
    EXPECT_EQ(o->Release(), 0);
    m_stack.Drain();
    // Every resource went exactly once: none was released after it was gone.
    const auto calls = [this](const char* entry) { return std::count(m_rec.log.begin(), m_rec.log.end(), entry); };
    // The recording handler logs 4294967295 for a handle it no longer knows, which is how a second
    // release of the same resource would show.
    EXPECT_EQ(calls("release:4294967295"), 0) << ::testing::PrintToString(m_rec.log);
    EXPECT_EQ(calls("cancel:4294967295"), 0);
    EXPECT_EQ(calls("release:5"), 2) << "the old and the new resource 5, once each";
    EXPECT_TRUE(m_rec.resources.empty());
}

TEST_F(ResolveTest, Reload_OneTypeBoundsPatchesByTheSharedResource) {
    NonFatal();
    KeyedBlockSection keyed;
    RegisterSectionHandler(9, &keyed);
    // a.res creates resource 1 with 16 bytes; b.res names the same resource with
    // 240 bytes and a fixup near its end, and shares a.res's block.
    ResFileSpec a;
    a.sections = {Section(9, 1, Filled(16, 1))};
    Write("a.res", a);
    ResFileSpec b;
    // The patch at byte 228 ends at 232, inside the 240 bytes declared here but far outside the 16
    // bytes of the block that is really used.
    b.sections = {Section(9, 1, Filled(240, 2)), Section(0, 2, Filled(16, 3))};
    b.sections[0].table0 = {{228, 0}};
    Write("b.res", b);
    ASSERT_NE(LoadAndWait("a.res"), nullptr);
    ASSERT_NE(LoadAndWait("b.res"), nullptr);
    // No complaint on the first load: the resource already exists, so b.res's data and patch for
    // it are passed over.
    EXPECT_TRUE(Corruptions::reasons.empty());
    const int32_t handle = keyed.FindResource(1);
    ASSERT_EQ(keyed.GetRefCount(handle), 2);
    // The reload reads every section of the type again, the shared one too: its
    // data does not fit and its patch lies outside the 16 bytes.
    ReloadResolveObjects(9, true);
    m_stack.Drain();
    // Two files are reloaded but only one is refused: a.res's section still fits the block.
    ASSERT_EQ(Corruptions::reasons.size(), 1u);
    EXPECT_EQ(Corruptions::reasons[0], "section 0: table 0 patches outside its resource (16 bytes)");
    // None of b.res's bytes were written: the 16-byte block still holds what a.res put there.
    EXPECT_EQ(0, std::memcmp(keyed.GetBaseResourcePointer(handle), a.sections[0].data.data(), 16));
    // The refused reload gave back the reference it took, so each file again holds one.
    EXPECT_EQ(keyed.GetRefCount(handle), 2);
    // The handler is a local of this test, so the files must let go of its resources and the slot
    // must be cleared before it goes out of scope. TearDown would be too late.
    restest::ReleaseAllResolveObjects();
    EXPECT_EQ(keyed.GetResourceCount(), 0u);
    RegisterSectionHandler(9, nullptr);
}

TEST_F(ResolveTest, Reload_DeviceTypeHonoursTheHandlersDoNotLoad) {
    DeviceSection device;
    RegisterSectionHandler(6, &device);
    ResFileSpec a;
    a.sections = {Section(6, 1, Filled(16, 1))};
    Write("a.res", a);
    ResFileSpec b;
    b.sections = {Section(6, 1, Filled(16, 2))};
    Write("b.res", b);
    ASSERT_NE(LoadAndWait("a.res"), nullptr);
    ASSERT_NE(LoadAndWait("b.res"), nullptr);
    const int32_t handle = device.FindResource(1);
    // Forgets the data of the first load, so the counter covers the reload alone.
    device.dataCalls = 0;
    ReloadResolveObjects(6, true);
    m_stack.Drain();
    // One device start for each of the two files. The resource still exists both times, so each
    // start asks for no data.
    EXPECT_EQ(device.deviceStarts, 2);
    EXPECT_EQ(device.dataCalls, 0) << "the shared resource is not read again";
    // Both files share a.res's resource: b.res's bytes never land in it.
    EXPECT_EQ(0, std::memcmp(device.GetBaseResourcePointer(handle), a.sections[0].data.data(), 16));
    EXPECT_EQ(device.GetRefCount(handle), 2);
    // Both files have to release their share while the local handler is still alive and
    // registered.
    restest::ReleaseAllResolveObjects();
    EXPECT_EQ(device.GetResourceCount(), 0u);
    RegisterSectionHandler(6, nullptr);
}

TEST_F(ResolveTest, Dependencies_AFileNamingItselfIsNotItsOwnDependency) {
    ResFileSpec spec;
    spec.dependencies = {"self", "other"};
    spec.sections = {Section(kRecType, 1, Filled(4, 1))};
    Write("self.res", spec);
    ResFileSpec other;
    other.sections = {Section(kRecType, 2, Filled(4, 2))};
    Write("other.res", other);
    ResolveObject* o = LoadAndWait("self.res");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(fstest::PumpUntilIdle(m_stack.Fs()));
    // Only "other" is kept; the file's own name is passed over.
    ASSERT_EQ(o->GetDependencies().size(), 1u);
    EXPECT_STREQ(o->GetDependencies()[0]->GetName(), "other.res");
    // A reference to itself would make this 2, and the release below would then leave the file
    // alive with no one outside holding it.
    EXPECT_EQ(o->GetRefCount(), 1);
    // Its last release destroys it and its dependency.
    EXPECT_EQ(o->Release(), 0);
    EXPECT_EQ(FirstResolveObject(), nullptr);
    EXPECT_TRUE(m_rec.resources.empty());
}

TEST_F(ResolveTest, ResourceObjectIsIdleOnlyWithoutAReadInFlight) {
    EXPECT_TRUE(ResourceObject_IsIdle(nullptr));
    // Even a file with no sections counts as being read until the stack has been pumped.
    Write("idle.res", ResFileSpec{});
    ResolveObject* o = ResolveObject::Load("idle.res", nullptr, nullptr, nullptr, nullptr, qel::kFilePriorityNormal);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(ResourceObject_IsIdle(o));
    EXPECT_TRUE(fstest::PumpUntil(m_stack.Fs(), [o] { return ResourceObject_IsIdle(o); }));
    m_stack.Drain();
    EXPECT_EQ(o->Release(), 0);
}

TEST_F(ResolveTest, Skip_PastTheEndOfTheFileEndsIt) {
    NonFatal();
    // The header's skip size reaches far beyond the file (beyond 32 bits of
    // consumption, with the name block): the parse ends at the file's end and
    // no read is left hanging.
    ResFileSpec spec;
    spec.dependencies = {"x"};
    Bytes bytes = datagen::BuildResFile(spec);
    // The header word at byte 8 is the skip size.
    datagen::PutWord(bytes, 8, 0xFFFFFFF0u);
    m_stack.Write("skip.res", bytes);
    ResolveObject* o = ResolveObject::Load("skip.res", nullptr, nullptr, nullptr, nullptr, 2);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(fstest::PumpUntil(m_stack.Fs(), [o] { return !o->IsLoading(); }));
    m_stack.Drain();
    // Reaching the end of the file while skipping is not reported as damage; the object simply
    // ends up loaded with no rows.
    EXPECT_TRUE(Corruptions::reasons.empty());
    EXPECT_TRUE(o->GetResourceTable().empty());
    EXPECT_EQ(o->Release(), 0);
}

TEST(ResolveDeathTest, WrongVersionNamesTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stack, the handlers and the file are all made inside the statement, because it runs in a
    // child process. The message prints versions in hexadecimal: 18 appears as 12, and the
    // expected 19 as 13.
    EXPECT_EXIT(
        {
            FsStack stack;
            InitResolveSections("");
            ResFileSpec spec;
            spec.version = 18;
            spec.sections = {Section(0, 0, Filled(4, 1))};
            stack.Write("old.res", datagen::BuildResFile(spec));
            ResolveObject::Load("old.res", nullptr, nullptr, nullptr, nullptr, 2);
            stack.Drain();
        },
        restest::ExitedWithFailure, "Wrong RES version data 12, code 13\nrebuild of old.res needed");
}

TEST(ResolveDeathTest, DamagedFileIsFatalAndNamesTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FsStack stack;
            InitResolveSections("");
            ResFileSpec spec;
            spec.sections = {Section(3, 0, Filled(4, 1))};
            stack.Write("odd.res", datagen::BuildResFile(spec));
            ResolveObject::Load("odd.res", nullptr, nullptr, nullptr, nullptr, 2);
            stack.Drain();
        },
        restest::ExitedWithFailure, "Corrupt RES file odd.res: section 0 has type 3, which has no handler");
}

// Damaged files: the handler hears of it once, nothing is patched outside a
// section, nothing loads, and whatever was started is released again.
struct DamageCase {
    const char* label;
    // A plain function pointer, so the captureless lambdas in the table convert to it and each
    // file is built only when its own case runs.
    Bytes (*build)();
    // Only a part of the expected message; the test searches for it within the full reason.
    const char* reason;
};

Bytes WithSection(ResSectionSpec s) {
    ResFileSpec spec;
    // An intact recorded section comes first, so there is a resource to give back when the damage
    // in section 1 is found.
    spec.sections = {Section(kRecType, 1, Filled(16, 1)), std::move(s)};
    return datagen::BuildResFile(spec);
}

Bytes RawFixups(std::vector<uint32_t> words) {
    Bytes b;
    // Each word is put at the current end of the buffer, which grows by 4 bytes every time.
    for (uint32_t w : words) datagen::PutWord(b, b.size(), w);
    return b;
}

class ResolveDamage : public ResolveTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ResolveDamage, RejectsTheFileAndReleasesWhatItBegan) {
    NonFatal();
    m_stack.Write("bad.res", GetParam().build());
    ResolveObject* o = ResolveObject::Load("bad.res", nullptr, nullptr, nullptr, nullptr, 2);
    // Load still succeeds: the damage comes to light only when the content is read during the
    // drain.
    ASSERT_NE(o, nullptr);
    m_stack.Drain();
    ASSERT_EQ(Corruptions::reasons.size(), 1u);
    EXPECT_NE(Corruptions::reasons[0].find(GetParam().reason), std::string::npos) << Corruptions::reasons[0];
    EXPECT_EQ(m_rec.Count("loaded"), 0);
    EXPECT_FALSE(o->IsLoading());
    EXPECT_TRUE(o->GetResourceTable().empty());
    // Even the intact first section must be gone, while the object itself lives on until the
    // test's own reference is released.
    EXPECT_TRUE(m_rec.resources.empty());
    EXPECT_EQ(o->Release(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveDamage,
    ::testing::Values(
        DamageCase{"UnknownType", [] { return WithSection(Section(20, 2, Filled(4, 1))); }, "unknown type 20"},
        DamageCase{"TypeWithoutHandler", [] { return WithSection(Section(4, 2, Filled(4, 1))); }, "no handler"},
        DamageCase{"SectionCountPastTheEnd",
                   [] {
                       Bytes b = WithSection(Section(0, 2, Filled(4, 1)));
                       // The word at byte 20 is the section count. At 20 bytes a record this asks
                       // for about 5 GB, a size that does not fit in 32 bits.
                       datagen::PutWord(b, 20, 0x10000000u);
                       return b;
                   },
                   "section records"},
        DamageCase{"DataPastTheEnd",
                   [] {
                       Bytes b = WithSection(Section(0, 2, Filled(4, 1)));
                       // After the 24-byte header and the first 20-byte record comes the second
                       // record, whose data size is raised to 1 MB in a file of a few hundred
                       // bytes at most.
                       datagen::PutWord(b, 24 + 20, 0x100000u);
                       return b;
                   },
                   "runs past the end"},
        DamageCase{"NameBlockPastTheEnd",
                   [] {
                       Bytes b = WithSection(Section(0, 2, Filled(4, 1)));
                       // The word at byte 4 is the size of the name block.
                       datagen::PutWord(b, 4, 0x100000u);
                       return b;
                   },
                   "name block"},
        DamageCase{"PatchOutsideTheSection",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // The patch would cover bytes 13 to 16, and byte 16 is already outside.
                       s.table0 = {{13, 0}};
                       return WithSection(s);
                   },
                   "table 0 patches outside"},
        DamageCase{"TargetOutsideTheSection",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // The patched word itself is inside the section; only its target, byte 17,
                       // lies beyond the 16 bytes.
                       s.table0 = {{0, 17}};
                       return WithSection(s);
                   },
                   "table 0 target"},
        DamageCase{"CrossFixupToMissingSection",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // Section index 9 in a file that has two sections.
                       s.table1 = {{9, 0, 0}};
                       return WithSection(s);
                   },
                   "section the file lacks"},
        DamageCase{"LookupOfTypeWithoutHandler",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // Word 0 is to be looked up as type 12, and the lookup needs a handler for
                       // that type.
                       s.table4 = {{0, 12}};
                       return WithSection(s);
                   },
                   "type 12, which has no handler"},
        // Type 0's identifiers are arena offsets; one past the arena's end names
        // nothing and once ended the process through the arena's range check.
        DamageCase{"LookupOfOffsetOutsideTheArena",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       datagen::PutWord(s.data, 4, 0xF0000000u);
                       // Word 1 is the one at byte 4, so the value written above is taken as the
                       // identifier to look up.
                       s.table4 = {{1, 0}};
                       return WithSection(s);
                   },
                   "outside the arena"},
        DamageCase{"FixupCountsPastTheBlock",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // Six words make a block of 24 bytes, while the third word claims 1000
                       // entries that cannot fit in it.
                       s.rawFixups = RawFixups({0, 0, 1000, 0, 0, 0});
                       return WithSection(s);
                   },
                   "run past their block"},
        DamageCase{"FixupBlockShorterThanItsHeader",
                   [] {
                       ResSectionSpec s = Section(0, 2, Filled(16, 1));
                       // Two words, 8 bytes, end before the header does, so the counts must not be
                       // read at all.
                       s.rawFixups = RawFixups({0, 0});
                       return WithSection(s);
                   },
                   "shorter than its header"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
