// Scenarios and their manager: the database callback making one object per
// scenario item that checks out and skipping damaged ones, the load, activate and
// deactivate steps and their events, a second manager, and a scenario object
// that outlives its record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_dump_queue.h"
#include "datagen/scenario_writer.h"
#include "data/stream/scenario_data.h"
#include "data/stream/scenario_manager.h"
#include "data/stream/scenario_ref.h"
#include "../../script/script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScenarioRecord;
using qel::ScriptObject;

// Ids of the script types built in SetUp. The last two are the derived scenario and manager that
// the tests create objects of.
constexpr uint32_t kCoreId = 2300, kGameId = 2301, kScenarioId = 2302, kManagerId = 2303, kMineId = 2304,
                   kMyManagerId = 2305;

// A row without script code whose body is a native function; result is the kind it returns, with 0
// for the rows that return nothing.
ScriptFunctionSpec NativeRow(uint32_t result = 0) {
    ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = 4;
    f.returnType = ScriptSpec::Kind(result);
    return f;
}

// Assembles the text into a row's code. A failed assembly is reported as a test failure, but the
// row is still returned, so look at the first message when later ones follow.
ScriptFunctionSpec ScriptRow(const std::string& body) {
    ScriptFunctionSpec f;
    f.frameSize = 16;
    f.stackDepth = 4;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// The section header that is handed over when an item's data is complete; its id and size must
// match what StartTypedResource was given.
ResSectionRecord Record(uint32_t id, uint32_t size) {
    ResSectionRecord r{};
    r.dataSize = size;
    r.type = 7;
    r.id = id;
    return r;
}

// World for the scenario tests: script types, an empty item store and unit table, and helpers that
// load items, call natives by row and read event counters. The manager, store and unit table are
// global, so SetUp and TearDown both clear state.
class Scenarios : public ScriptWorld {
protected:
    void SetUp() override {
        STREAM_RegisterScenarioClasses();
        ScriptWorld::SetUp();
        DTP_ClearStore();
        STREAM_ResetUnitTable();
        CreateUnitDumpQueue();
        // Two chains share the bases core and game: scenario with myscenario on top, and
        // scenariomanager with mymanager on top. Builder arguments are the id, the package and the
        // script number, so myscenario is script 1 of package 7, as the log line in the first test
        // says.
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath("game/script/game/game").Base(kCoreId).Dependency(kCoreId);
        game.States({0}).DataSize(4);
        ScriptTypeBuilder scenario(kScenarioId, 2, 2);
        scenario.Name("scenario").PackagePath("game/script/game/game").Base(kGameId).Dependency(kGameId);
        scenario.States({0}).DataSize(4);
        // Rows 0 to 5 are natives without a result, 6 to 8 natives that return a bool, and 9 to 12
        // empty script functions. Row numbers are what Call takes, so their order must stay.
        for (uint32_t row = 0; row <= 12; ++row) {
            ScriptFunctionSpec f = row <= 5 ? NativeRow() : row <= 8 ? NativeRow(qel::kKindBool) : ScriptRow("ret");
            f.slot = static_cast<uint16_t>(row);
            scenario.Function(f);
            // The events also get a virtual slot of the same number, which lets a derived type
            // replace them.
            if (row >= 9) scenario.Slot(row, {static_cast<int32_t>(row)});
        }
        ScriptTypeBuilder manager(kManagerId, 2, 3);
        manager.Name("scenariomanager").PackagePath("game/script/game/game").Base(kGameId).Dependency(kGameId);
        manager.States({0}).DataSize(4);
        // Events 9 to 12 counted at 4, 8, 12 and 16.
        ScriptTypeBuilder mine(kMineId, 7, 1);
        mine.Name("myscenario").PackagePath("test/script/test/test").Base(kScenarioId).Dependency(kScenarioId);
        // 4 bytes of the base plus four counters of 4 bytes make 20.
        mine.States({0}).DataSize(20);
        for (uint32_t e = 9; e <= 12; ++e) {
            const std::string at = std::to_string(4 * (e - 8));
            mine.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(4 * (e - 8)), {}});
            // Takes the counter's address, loads its value, adds 1 and stores it back. For event 9
            // the offset is 4 * (9 - 8) = 4, for event 12 it is 16.
            ScriptFunctionSpec f = ScriptRow("lda.s " + at + "\nlds.w " + at + "\npushi 1\nadd.i\nst.w\nret");
            f.slot = static_cast<uint16_t>(e);
            // Points the inherited slot at the counting function, so a raised event runs this body
            // instead of the base's bare ret.
            mine.Slot(e, {static_cast<int32_t>(mine.Function(f))});
        }
        ScriptTypeBuilder myManager(kMyManagerId, 7, 2);
        myManager.Name("mymanager").PackagePath("test/script/test/test").Base(kManagerId).Dependency(kManagerId);
        myManager.States({0}).DataSize(4);
        Load({Build(core), Build(game), Build(scenario), Build(manager), Build(mine), Build(myManager)});
    }
    // The manager goes first, while the objects and items it refers to still exist. The roots in
    // m_held are dropped before the script world that owns their objects is torn down.
    void TearDown() override {
        qel::ScenarioManager_Shutdown();
        DestroyUnitDumpQueue();
        m_held.clear();
        DTP_ClearStore();
        STREAM_ResetUnitTable();
        ScriptWorld::TearDown();
    }
    // Takes an item through the store's own steps: start, data, references, loaded. Tests may then
    // damage the stored copy before LoadDatabase reads it.
    void LoadItem(const datagen::ResSectionSpec& spec) {
        bool skip = false;
        const auto size = static_cast<uint32_t>(spec.data.size());
        const int32_t h = m_dtp.StartTypedResource(spec.id, spec.subType, 0, size, &skip);
        // A skip means the store wanted no data for the id. The assertion leaves this helper but
        // not the calling test.
        ASSERT_FALSE(skip);
        m_dtp.HandleResourceData(h, spec.data.data(), size, 0);
        auto* base = static_cast<uint8_t*>(m_dtp.GetBaseResourcePointer(h));
        // References in the built section are offsets within it. Each becomes an arena offset,
        // written at its patch position, so a target at 40 turns into the arena offset of base +
        // 40.
        for (const auto& f : spec.table0)
            if (f.patchOffset + 4 <= size) qel::StoreLE32(base + f.patchOffset, qel::ArenaOffsetOf(base + f.targetOffset));
        // Comes after the patching, so whoever reads the finished item finds references that
        // resolve.
        m_dtp.HandleResourceLoaded(h, Record(spec.id, size));
    }
    // Loads the database item 100 listing `items` and calls the callback.
    void LoadDatabase(const std::vector<uint32_t>& items) {
        // The listed items must be loaded before this, because the callback reads them at once; an
        // id that is not loaded gets a null record.
        LoadItem(datagen::BuildScenarioDatabaseSection(100, items));
        qel::ScenarioManager_DatabaseLoaded(DTP_GetLoadedData(100), DTP_GetLoadedDataSize(100));
    }
    // Value of the counter for events 9 to 12, at the offsets laid out in SetUp. It is valid for
    // objects of kMineId alone, since the base scenario has no such data.
    static int32_t Count(ScriptObject* o, uint32_t event) {
        int32_t v;
        std::memcpy(&v, o->GetData() + 4 * (event - 8), 4);
        return v;
    }
    // Calls a native of the scenario type directly, without running script code. Pass result for
    // the rows that return a bool and leave it null for the others.
    static void Call(uint32_t row, ScriptObject* self, uint32_t* result = nullptr) {
        const auto f = qel::GetNativeFunction(Type(kScenarioId)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << row;
        // Natives get their result place as an arena reference, so it has to be allocated in the
        // arena; a local variable could not be named by one.
        auto* slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        *slot = 7;
        f.immediate(self, 0, nullptr, qel::Ref32<void>(result ? slot : nullptr));
        // A bool result is the low byte. The slot was filled with 7 beforehand, so a native that
        // writes nothing shows up as 7 rather than as true or false.
        if (result) *result = *slot & 0xFF;
        qel::GetDefaultAllocator()->Free(slot);
    }
    // Object of the i-th database entry, or null when the index is too large or the entry was
    // skipped.
    ScriptObject* Scenario(size_t i) {
        const auto& records = qel::ScenarioManager_Records();
        return i < records.size() && records[i] ? records[i]->object.Get<ScriptObject>() : nullptr;
    }
    DTPDataSection m_dtp;
    // Roots that keep objects alive as a script holding them would, beyond the life of the
    // manager's records.
    std::vector<qel::GCRoot> m_held;
};

// Six entries, of which just the first is usable: 102 has an unknown class, 103 a bad count, 104
// and 105 bad names, and 106 is not loaded at all.
TEST_F(Scenarios, DatabaseMakesOneStartedObjectPerItemAndSkipsDamagedOnes) {
    datagen::ScenarioSpec good{101, kMineId, {"obn_1_aa_beginning", "x_ab"}, {}};
    datagen::ScenarioSpec noClass{102, 9999, {}, {}};
    datagen::ScenarioSpec badCount{103, kMineId, {"a"}, {}};
    datagen::ResSectionSpec badCountSection = datagen::BuildScenarioSection(badCount);
    // The word at offset 4 is the entry count. The item holds one entry, so 1000 would run far
    // past its end.
    qel::StoreLE32(badCountSection.data.data() + 4, 1000);
    datagen::ResSectionSpec unterminated = datagen::BuildScenarioSection({104, kMineId, {"abc"}, {}});
    datagen::ResSectionSpec outside = datagen::BuildScenarioSection({105, kMineId, {"abc"}, {}});
    LoadItem(datagen::BuildScenarioSection(good));
    LoadItem(datagen::BuildScenarioSection(noClass));
    LoadItem(badCountSection);
    LoadItem(unterminated);
    LoadItem(outside);
    // Item 104's name runs to the end of what may be read of the item.
    {
        auto* base = static_cast<uint8_t*>(DTP_GetLoadedData(104));
        const uint32_t size = DTP_GetLoadedDataSize(104);
        // The name reference is 8 bytes into the first entry, right behind the record. Subtracting
        // the arena offset of the item gives the name's position inside it.
        const uint32_t name =
            qel::LoadLE32(base + sizeof(ScenarioDataRecord) + 8) - qel::ArenaOffsetOf(base);
        ASSERT_LT(name, size);
        // Fills everything from the name to the end with 'x', so no terminating zero is left for a
        // scan that stays inside the item.
        std::memset(base + name, 'x', size - name);
    }
    // The name reference of item 105 is pointed outside its item.
    auto* entries = static_cast<uint8_t*>(DTP_GetLoadedData(105)) + sizeof(ScenarioDataRecord);
    // The target is another loaded item, so the memory exists and can be read. The name must be
    // refused because it is outside its own item, not because the address is bad.
    qel::StoreLE32(entries + 8, qel::ArenaOffsetOf(DTP_GetLoadedData(101)));
    LoadDatabase({101, 102, 103, 104, 105, 106});

    const auto& records = qel::ScenarioManager_Records();
    // Skipped entries keep their place as null, so an index in the records is the index in the
    // database.
    ASSERT_EQ(records.size(), 6u);
    ASSERT_NE(records[0], nullptr);
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(records[i], nullptr) << i;
    ASSERT_NE(records[0]->list, nullptr);
    ASSERT_EQ(records[0]->list->requests.size(), 2u);
    EXPECT_EQ(records[0]->list->requests[1].name, "x_ab");
    ScriptObject* o = Scenario(0);
    ASSERT_NE(o, nullptr);
    // The object points back to its record; the natives reach the units and the activated state
    // through it.
    EXPECT_EQ(static_cast<qel::NsScenario*>(o)->m_record, records[0]);
    EXPECT_TRUE(Logged("Initializing script '1' from package '7'."));
    EXPECT_TRUE(Logged("Could not find Global Scenario script."));
    EXPECT_TRUE(Logged("Scenario 103 skipped: unit entries outside the data"));
    EXPECT_TRUE(Logged("Scenario 104 skipped: unit name not terminated"));
    EXPECT_TRUE(Logged("Scenario 105 skipped: unit name outside the data"));

    // A second database is refused.
    CapturedLog().clear();
    // The records of the first database stay as they are; the callback does not replace or append.
    qel::ScenarioManager_DatabaseLoaded(DTP_GetLoadedData(100), DTP_GetLoadedDataSize(100));
    EXPECT_TRUE(Logged("More than one ScenarioManager script."));
    EXPECT_EQ(qel::ScenarioManager_Records().size(), 6u);
}

// A fuzz finding: an entry table one byte off its alignment was read as
// words (undefined behaviour); it is refused as damage.
TEST_F(Scenarios, AnEntryTableOffItsAlignmentIsRefused) {
    LoadItem(datagen::BuildScenarioSection({107, kMineId, {"abc", "def"}, {}}));
    auto* base = static_cast<uint8_t*>(DTP_GetLoadedData(107));
    const uint32_t size = DTP_GetLoadedDataSize(107);
    std::vector<UnitOverlayRequest> entries;
    const char* why = "";
    // Read once undamaged to show that the item is good and that the change below alone causes the
    // refusal.
    ASSERT_TRUE(qel::Scenario_ReadEntries(reinterpret_cast<const ScenarioDataRecord*>(base), size, &entries, &why));
    EXPECT_EQ(entries.size(), 2u);
    // The word at offset 8 refers to the entry table. Adding 1 moves the table by a byte, which
    // breaks the alignment of its 32-bit fields.
    qel::StoreLE32(base + 8, qel::LoadLE32(base + 8) + 1);
    entries.clear();
    EXPECT_FALSE(qel::Scenario_ReadEntries(reinterpret_cast<const ScenarioDataRecord*>(base), size, &entries, &why));
    EXPECT_STREQ(why, "unit entries not aligned");
    EXPECT_TRUE(entries.empty());
}

TEST_F(Scenarios, ActivateRunsOnceAndDeactivateOnlyAfterIt) {
    LoadItem(datagen::BuildScenarioSection({101, kMineId, {"unit_a"}, {}}));
    LoadDatabase({101});
    ScriptObject* o = Scenario(0);
    ASSERT_NE(o, nullptr);
    ScenarioRecord* r = qel::ScenarioManager_Records()[0];

    Call(2, o);  // Deactivate before any Activate: nothing
    EXPECT_EQ(Count(o, 10), 0);
    // The first call loads the units and then activates; the second finds the scenario activated
    // and raises nothing.
    Call(1, o);
    Call(1, o);
    EXPECT_EQ(Count(o, 9), 1) << "Activate twice raises 9 once";
    EXPECT_EQ(r->list->requests[0].flags, kScenarioEntryActive | kScenarioEntryRequested)
        << "Activate without requests loads first";
    // The list of requested entries is used up by activation, and it stays empty when LoadUnits is
    // called on an active scenario.
    EXPECT_TRUE(r->requested.empty());
    Call(0, o);  // LoadUnits on an activated scenario: nothing
    EXPECT_TRUE(r->requested.empty());
    uint32_t activated = 0;
    Call(6, o, &activated);
    EXPECT_EQ(activated, 1u);
    Call(2, o);
    EXPECT_EQ(Count(o, 10), 1);
    // Deactivation clears both the active and the requested bit, so a later Activate starts over
    // with its own load step.
    EXPECT_EQ(r->list->requests[0].flags, 0);
    Call(2, o);
    EXPECT_EQ(Count(o, 10), 1);
    // Rows 3 and 4 raise events 11 and 12, and the state they leave is what rows 7 and 8 report
    // below.
    Call(3, o);
    Call(4, o);
    EXPECT_EQ(Count(o, 11), 1);
    EXPECT_EQ(Count(o, 12), 1);
    uint32_t started = 0, finished = 0;
    Call(7, o, &started);
    Call(8, o, &finished);
    EXPECT_EQ(started, 1u);
    EXPECT_EQ(finished, 1u);
    // A level change deactivates what is active and says so.
    Call(1, o);
    // Activate works again after a Deactivate. The level change then raises event 10 by itself,
    // which takes its counter from 1 to 2.
    qel::ScenarioManager_LevelChange();
    EXPECT_EQ(Count(o, 10), 2);
    EXPECT_EQ(r->activated, 0);
}

TEST_F(Scenarios, LoadStepMatchesLoadedSlotsByTheEndOfTheEntryName) {
    // Slots "aa" (loaded) and "longername" (loaded); the current unit is
    // skipped. No unit file exists, so a match starts no load: what shows is
    // the request, and that a failed overlay load leaves the entry empty.
    StreamUnit* aa = STREAM_GetUnitSlot(0);
    aa->unitId = 5;
    aa->loadState = kStreamUnitLoaded;
    std::strcpy(aa->name, "aa");
    LoadItem(datagen::BuildScenarioSection({101, kMineId, {"oBn_1_AA", "a", "x"}, {0, 0, kScenarioEntryActive}}));
    LoadDatabase({101});
    ScenarioRecord* r = qel::ScenarioManager_Records()[0];
    ASSERT_NE(r, nullptr);
    qel::Scenario_LoadUnits(r);
    // Holds indices into the request list, not unit ids. Entry 1 is listed too, so a request does
    // not depend on finding a matching slot.
    EXPECT_EQ(r->requested, (std::vector<int32_t>{0, 1})) << "active entries are not requested again";
    EXPECT_EQ(r->list->requests[0].flags, kScenarioEntryRequested);
    // The request flag is set although no unit came of it; a reader must test the unit pointer and
    // not rely on the flag.
    EXPECT_EQ(r->list->requests[0].unit, nullptr);
    EXPECT_EQ(r->list->requests[2].flags, kScenarioEntryActive);
}

TEST_F(Scenarios, SecondManagerIsIgnoredAndObjectsOutlivingShutdownReportFalse) {
    qel::ScriptType* t = Type(kMyManagerId);
    ScriptObject* first = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
    ScriptObject* second = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
    // Rooted at once, since nothing else in the test keeps the second object, which the manager
    // turns away.
    m_held.emplace_back(first);
    m_held.emplace_back(second);
    // The first object made stays the manager; creating another logs a message and changes
    // nothing.
    EXPECT_EQ(qel::ScenarioManager_GetManager(), first);
    EXPECT_TRUE(Logged("ScenarioManager: 2"));
    EXPECT_TRUE(Logged("More than one ScenarioManager script."));

    LoadItem(datagen::BuildScenarioSection({101, kMineId, {}, {}}));
    LoadDatabase({101});
    ScriptObject* o = Scenario(0);
    ASSERT_NE(o, nullptr);
    m_held.emplace_back(o);  // a script still holds it
    // Activated while the record exists, so event 9 stands at 1 and a further raise after the
    // shutdown would show.
    Call(1, o);
    qel::ScenarioManager_Shutdown();
    // Shutdown clears the back pointer of an object that lives on. Without that the natives would
    // follow it into a destroyed record.
    EXPECT_EQ(static_cast<qel::NsScenario*>(o)->m_record, nullptr);
    uint32_t activated = 7;
    Call(6, o, &activated);
    // The native must write false itself: the slot that Call passes holds 7, and a result left
    // alone would come back as 7.
    EXPECT_EQ(activated, 0u);
    Call(1, o);
    Call(3, o);
    EXPECT_EQ(Count(o, 9), 1) << "no record: the natives do nothing";
    EXPECT_EQ(Count(o, 11), 0);
}

// A scenario reference is a single word in the arena that names a database entry. Its type has two
// natives, row 0 for equality and row 1 for getting the object.
TEST_F(Scenarios, ScenarioReferencesFindTheirObjectByDatabaseEntry) {
    LoadItem(datagen::BuildScenarioSection({101, kMineId, {"aa"}, {}}));
    LoadItem(datagen::BuildScenarioSection({102, 9999, {}, {}}));
    LoadDatabase({101, 102});
    qel::NtScenarioRefScriptType type("game/script/game/game", "scenarioref");
    // Natives by row, called on values in the arena.
    qel::NativeFunction equals{}, get{};
    {
        // Bind against a type with two native rows to get the rows' functions.
        datagen::ScriptTypeBuilder ref(2390, 3, 1);
        // The name and package path match those given to the type above, so that Bind can pair the
        // two.
        ref.Name("scenarioref").PackagePath("game/script/game/game").States({0}).DataSize(4);
        for (uint16_t row = 0; row < 2; ++row) {
            datagen::ScriptFunctionSpec f;
            f.native = true;
            f.frameSize = 4;
            f.slot = row;
            ref.Function(f);
        }
        Load({Build(ref)});
        qel::ScriptType* t = Type(2390);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(type.Bind(t));
        // Read after Bind, which is what fills in the native function of both rows.
        equals = qel::GetNativeFunction(t->GetImage()->functions.Get()[0].nativeFunction);
        get = qel::GetNativeFunction(t->GetImage()->functions.Get()[1].nativeFunction);
    }
    ASSERT_NE(equals.immediate, nullptr);
    ASSERT_NE(get.immediate, nullptr);
    // Room for four values of 4 bytes: three built from ids and one built from no data.
    auto* block = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    // One of each kind: 101 has an object, 102 is listed but was skipped, and 77 is not in the
    // database.
    const int32_t ids[3] = {101, 102, 77};
    for (int k = 0; k < 3; ++k) type.ConstructValue(&block[k], &ids[k]);
    type.ConstructValue(&block[3], nullptr);
    EXPECT_EQ(block[3], 0) << "no data: no scenario";
    auto* result = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    const auto object = [&](int k) {
        *result = 0;
        // Self is the address of the value, not a script object; the cast just fits the signature.
        // The result is the object's arena offset, with 0 for null.
        get.immediate(reinterpret_cast<ScriptObject*>(&block[k]), 0, nullptr, qel::Ref32<void>(result));
        return qel::Ref32<qel::GCObject>::FromOffset(*result).Get();
    };
    EXPECT_EQ(object(0), Scenario(0));
    CapturedLog().clear();
    EXPECT_EQ(object(1), nullptr) << "listed, but its class is missing";
    // A listed entry without an object gives null quietly; the message is kept for ids the
    // database does not have.
    EXPECT_FALSE(Logged("Scenario not found"));
    EXPECT_EQ(object(2), nullptr);
    EXPECT_TRUE(Logged("Scenario not found: 77"));

    // Equal ids are equal; a null argument is not.
    type.CopyValue(&block[3], &block[0]);
    const auto same = [&](int a, uint32_t otherWord) {
        *result = 0xFF;
        // The argument is one word, the arena offset of the other value, and 0 stands for null.
        // The result starts as 0xFF, which reads as true, so the two false answers must really be
        // written.
        equals.immediate(reinterpret_cast<ScriptObject*>(&block[a]), 1, &otherWord, qel::Ref32<void>(result));
        return (*result & 0xFF) != 0;
    };
    EXPECT_TRUE(same(0, qel::ArenaOffsetOf(&block[3])));
    EXPECT_FALSE(same(0, qel::ArenaOffsetOf(&block[1])));
    EXPECT_FALSE(same(0, 0));
    qel::GetDefaultAllocator()->Free(result);
    qel::GetDefaultAllocator()->Free(block);
}

}  // namespace
}  // namespace scripttest
