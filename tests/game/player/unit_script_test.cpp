// Stream units' script objects and the script unit manager: objects made and
// dropped with their slots, events 9 and 16-18 on the loaded units only, the
// listener list with its replay to late references, unit reference values
// (own name copies, equality, joining and leaving the listeners) and the fog
// a unit script sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_ref.h"
#include "data/stream/unit_ref_values.h"
#include "game/player/unit_object_natives.h"
#include "render/layer/screen_colour.h"
#include "script/core_base.h"
#include "script/script_data.h"
#include "data/stream/script_unit_manager.h"
#include "script/sticky_values.h"
#include "script/sticky_variables.h"
#include "../../script/script_fixture.h"
#include "../../instance/markup_test_support.h"
#include "game/player/markup_attach.h"
#include "instance/values/instance_values.h"
#include "instance/markup/markup_item.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;
using qel::UnitRef;

// Builds a small script world in memory and drives the stream unit code through it. The fixture
// assembles a class chain from core base to game base to unit, then a unit class and a listener
// class whose handlers count events in their own data words. Tests load slots or add references,
// call the engine entry points, and read those words back by byte offset. The offsets in the
// assertions therefore depend on the tables in SetUp. Slots, the unit manager and the current unit
// id are shared state, which TearDown resets.
constexpr uint32_t kCoreId = 2500, kGameId = 2501, kUnitId = 2502, kMyUnitId = 2503, kListenerId = 2504,
                   kUnitRefId = 2505;

ScriptFunctionSpec NativeRow() {
    ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = 4;
    return f;
}

// The assembler's verdict is checked with EXPECT because ASSERT needs a function that returns
// void; after a failed assembly the row is still returned and the test goes on, with the reason in
// its output.
ScriptFunctionSpec ScriptRow(const std::string& body) {
    ScriptFunctionSpec f;
    f.frameSize = 16;
    f.stackDepth = 4;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// A handler that counts the event at `count` and keeps the event number at
// `last`.
ScriptFunctionSpec Counter(uint32_t event, uint32_t count, uint32_t last) {
    // The body adds one to the word at count, then stores the event number at last. Counter(19, 8,
    // 24) raises the word at 8 by one and writes 19 at 24, so the word at 24 shows which event
    // came latest.
    const std::string c = std::to_string(count), l = std::to_string(last);
    ScriptFunctionSpec f = ScriptRow("lda.s " + c + "\nlds.w " + c + "\npushi 1\nadd.i\nst.w\nlda.s " + l +
                                     "\npushi " + std::to_string(event) + "\nst.w\nret");
    f.slot = static_cast<uint16_t>(event);
    return f;
}

class UnitScripts : public ScriptWorld {
protected:
    void SetUp() override {
        STREAM_RegisterUnitRefClass();
        PLAYER_RegisterUnitNatives();
        ScriptWorld::SetUp();
        STREAM_ResetUnitTable();
        CreateScriptUnitManager();
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        // Game base: natives 0-7, events 8-22 as script rows.
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath("game/script/game/game").Base(kCoreId).Dependency(kCoreId);
        game.States({0}).DataSize(4);
        // The rows are added in ascending order from 0, so a function's index equals its row
        // number. That is why an event slot can name its function simply by row.
        for (uint32_t row = 0; row <= 22; ++row) {
            ScriptFunctionSpec f = row <= 7 ? NativeRow() : ScriptRow("ret");
            f.slot = static_cast<uint16_t>(row);
            game.Function(f);
            if (row >= 8) game.Slot(row, {static_cast<int32_t>(row)});
        }
        // Unit: natives 0-20 apart from the events 4-9 and 16-18.
        ScriptTypeBuilder unit(kUnitId, 2, 2);
        unit.Name("unit").PackagePath("game/script/game/game").Base(kGameId).Dependency(kGameId);
        unit.States({0}).DataSize(4);
        for (uint32_t row = 0; row <= 20; ++row) {
            const bool event = (row >= 4 && row <= 9) || (row >= 16 && row <= 18);
            ScriptFunctionSpec f = event ? ScriptRow("ret") : NativeRow();
            f.slot = static_cast<uint16_t>(row);
            unit.Function(f);
            if (event) unit.Slot(row, {static_cast<int32_t>(row)});
        }
        // A unit class counting events 9, 16, 17, 18 at 4..16.
        ScriptTypeBuilder mine(kMyUnitId, 7, 1);
        mine.Name("myunit").PackagePath("test/script/test/test").Base(kUnitId).Dependency(kUnitId);
        // Events 4, 5, 6, 7 (markup attach and detach) count at 20..32.
        mine.States({0}).DataSize(36);
        // Each counter is a four-byte int and offset 0 is left out. The last one starts at 32,
        // which is why the data size is 36.
        for (uint32_t off = 4; off <= 32; off += 4)
            mine.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(off), {}});
        // The position in this table decides the counter's offset, 4 + 4 * i, so reordering it
        // moves the words the tests read. Event 9 lands at 4, 16 at 8, 17 at 12, 18 at 16, and
        // events 4 to 7 at 20, 24, 28 and 32.
        const uint32_t unitEvents[] = {9, 16, 17, 18, 4, 5, 6, 7};
        for (uint32_t i = 0; i < 8; ++i) {
            const std::string c = std::to_string(4 + 4 * i);
            ScriptFunctionSpec f =
                ScriptRow("lda.s " + c + "\nlds.w " + c + "\npushi 1\nadd.i\nst.w\nret");
            f.slot = static_cast<uint16_t>(unitEvents[i]);
            // Here the function index differs from the event number, since this class adds just
            // its eight handlers; the slot has to use the index that the builder returns.
            mine.Slot(unitEvents[i], {static_cast<int32_t>(mine.Function(f))});
        }
        // A game-base listener counting events 18-22 at 4..20 and 16 at 28, the
        // last event at 24.
        ScriptTypeBuilder listener(kListenerId, 7, 2);
        listener.Name("mylistener").PackagePath("test/script/test/test").Base(kGameId).Dependency(kGameId);
        listener.States({0}).DataSize(32);
        for (uint32_t off = 4; off <= 28; off += 4)
            listener.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(off), {}});
        // Offset 4 * (e - 17) puts event 18 at 4, 19 at 8, 20 at 12, 21 at 16 and 22 at 20. All of
        // them share 24 as the last-event word.
        for (uint32_t e = 18; e <= 22; ++e)
            listener.Slot(e, {static_cast<int32_t>(listener.Function(Counter(e, 4 * (e - 17), 24)))});
        listener.Slot(16, {static_cast<int32_t>(listener.Function(Counter(16, 28, 24)))});
        // The packages are listed base first, so each class follows the one it names as its base
        // and dependency.
        Load({Build(core), Build(game), Build(unit), Build(mine), Build(listener)});
        // Both calls come after the load, because the ids they pass belong to types that the load
        // brings in.
        GetScriptManager()->SetUnitClasses(kUnitId, kMyUnitId);
        GetScriptManager()->SetGameClasses(0, kGameId);
    }
    void TearDown() override {
        // Every slot gives up its script object while the unit manager and the script world still
        // exist; slots that a test left unused go through the same call.
        for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) SCRIPT_ReleaseStreamUnitObject(STREAM_GetUnitSlot(i));
        DestroyScriptUnitManager();
        STREAM_ResetUnitTable();
        // The current unit id is a global that a test may have pointed at one of its units, so it
        // is put back to zero for the next test.
        gGT.currentUnitId = 0;
        ScriptWorld::TearDown();
    }
    // Fills in the id, state and name before the script object is created, so creation sees a
    // complete, loaded slot. A test that wants another state changes it afterwards.
    static StreamUnit* LoadSlot(int32_t slot, int32_t id, const char* name) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        unit->unitId = id;
        unit->loadState = kStreamUnitLoaded;
        std::snprintf(unit->name, sizeof unit->name, "%s", name);
        STREAM_CreateUnitScriptObject(unit);
        return unit;
    }
    // Copies the four bytes out of the object's raw data instead of casting the pointer, which
    // avoids any alignment or aliasing assumption.
    static int32_t Word(ScriptObject* o, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, o->GetData() + offset, 4);
        return v;
    }
    // The new object is returned without a root. Callers put it into a GCRoot at once, so that a
    // collection cannot take it while the test still uses it.
    static ScriptObject* MakeListener() {
        qel::ScriptType* t = Type(kListenerId);
        return GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId);
    }
    static void CallUnit(uint32_t row, ScriptObject* self, std::vector<uint32_t> args, qel::Ref32<void> result) {
        // Looks the native up by its row in the unit class, the same numbering SetUp gave it. A
        // missing function ends this helper with a failure but does not end the calling test,
        // because ASSERT returns from the current function alone.
        const auto f = qel::GetNativeFunction(Type(kUnitId)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << row;
        f.immediate(self, static_cast<int32_t>(args.size()), args.data(), result);
    }
    // A unit reference in the arena, owned by `owner`.
    static UnitRef* NewRef(int32_t id, ScriptObject* owner) {
        // The reference is placed in memory from the default allocator, so it cannot be removed
        // with a plain delete; DeleteRef is its counterpart.
        auto* ref = new (qel::GetDefaultAllocator()->Alloc(sizeof(UnitRef), qel::kMemTagMisc)) UnitRef();
        ref->SetUnit(id);
        ref->ScriptHandle().Assign(owner);
        return ref;
    }
    static void DeleteRef(UnitRef* ref) {
        // The order matters: the reference leaves the listener list while it is still a valid
        // object, then its destructor runs, and then the memory goes back to the allocator it came
        // from.
        GetScriptUnitListeners()->RemoveListener(ref);
        ref->~UnitRef();
        qel::GetDefaultAllocator()->Free(ref);
    }
};

TEST_F(UnitScripts, LoadedSlotsOwnTheirObjectsAndOnlyTheyHearTheManager) {
    VQScriptUnitManager::NotifyUnitsOfValue(5);  // no loaded unit: nothing to reach

    StreamUnit* a = LoadSlot(0, 11, "aa");
    StreamUnit* b = LoadSlot(2, 12, "bb");
    StreamUnit* loading = LoadSlot(1, 13, "cc");
    // The state is changed after LoadSlot, so this slot does own a script object. That shows the
    // manager goes by the load state and not by whether an object exists.
    loading->loadState = kStreamUnitLoading;
    ScriptObject* oa = a->scriptRoot.Get<ScriptObject>();
    ScriptObject* ob = b->scriptRoot.Get<ScriptObject>();
    ScriptObject* oc = loading->scriptRoot.Get<ScriptObject>();
    ASSERT_NE(oa, nullptr);
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(a->scriptObject, oa);
    EXPECT_EQ(static_cast<qel::NsUnit*>(oa)->GetUnitId(), 11);
    ASSERT_NE(a->scriptData, nullptr);
    EXPECT_EQ(a->scriptData->GetRecord(), a->level);

    VQScriptUnitManager::NotifyUnitsOfObject(33);
    VQScriptUnitManager::NotifyUnitsOfValue(7);
    SCRIPT_BroadcastUnitEvent16(1, 2, 3.0f, true);
    // Each of the three calls above raised one event, so each counter stands at exactly 1 in both
    // loaded units.
    for (ScriptObject* o : {oa, ob}) {
        EXPECT_EQ(Word(o, 8), 1) << "event 16";
        EXPECT_EQ(Word(o, 12), 1) << "event 17";
        EXPECT_EQ(Word(o, 16), 1) << "event 18";
    }
    EXPECT_EQ(Word(oc, 12) + Word(oc, 16) + Word(oc, 8), 0) << "a loading slot hears nothing";

    // Event 9 goes to the unit whose id matches the current one, here 12 in slot 2, and the object
    // of unit 11 keeps its zero.
    gGT.currentUnitId = 12;
    SCRIPT_RaiseCurrentUnitEvent(42);
    EXPECT_EQ(Word(ob, 4), 1);
    EXPECT_EQ(Word(oa, 4), 0);

    // The dump drops the object; one a script still holds loses its slot and
    // its data reference no longer names the level data.
    qel::GCRoot held(oa);
    qel::ScriptDtpStructRef* data = a->scriptData;
    // The extra count keeps the data reference alive past the slot's release, so its cleared
    // record can be inspected; the Release below gives that count back.
    data->AddRef();
    SCRIPT_ReleaseStreamUnitObject(a);
    EXPECT_EQ(a->scriptRoot.Get(), nullptr);
    EXPECT_EQ(a->scriptObject, nullptr);
    EXPECT_EQ(a->scriptData, nullptr);
    EXPECT_EQ(static_cast<qel::NsUnit*>(oa)->m_unit, nullptr);
    EXPECT_EQ(data->GetRecord(), nullptr);
    data->Release();
    // The held object keeps its count of 1 from before, while the unit still loaded goes from 1 to
    // 2.
    VQScriptUnitManager::NotifyUnitsOfObject(34);
    EXPECT_EQ(Word(oa, 12), 1) << "a dumped unit hears nothing more";
    EXPECT_EQ(Word(ob, 12), 2);
}

TEST_F(UnitScripts, ListenersHearUnitChangesAndLateOnesGetTheReplay) {
    ScriptUnitListeners* listeners = GetScriptUnitListeners();
    ASSERT_NE(listeners, nullptr);
    qel::GCRoot first(MakeListener()), gone(MakeListener()), late(MakeListener());
    ScriptObject* o1 = first.Get<ScriptObject>();
    UnitRef* r1 = NewRef(11, o1);
    UnitRef* r2 = NewRef(11, gone.Get<ScriptObject>());
    listeners->AddListener(r1);
    listeners->AddListener(r2);
    // Word 24 is written by every handler of this class, so a zero here means that no event at all
    // arrived when the reference was added.
    EXPECT_EQ(Word(o1, 24), 0) << "nothing stored: no replay";
    // The object is stopped, its root dropped and a collection run, so that r2 stays in the list
    // with a handle that gives null. The change sent next has to pass over it and still reach r1.
    gone.Get<ScriptObject>()->StopObject();
    gone.Release();
    qel::GetGarbageCollector()->CollectUntilStable();
    ASSERT_EQ(r2->ScriptHandle().Get(), nullptr);

    listeners->UnitChanged(21, 22);
    EXPECT_EQ(Word(o1, 4), 1);
    EXPECT_EQ(Word(o1, 8), 1);
    // Each handler overwrites this word, so 19 proves the order as well as the arrival: with the
    // two events swapped it would hold 18.
    EXPECT_EQ(Word(o1, 24), 19) << "18 first, then 19";

    // Added after the change: 18 then 19 at once, to it alone.
    ScriptObject* o3 = late.Get<ScriptObject>();
    UnitRef* r3 = NewRef(11, o3);
    listeners->AddListener(r3);
    EXPECT_EQ(Word(o3, 4), 1);
    EXPECT_EQ(Word(o3, 8), 1);
    EXPECT_EQ(Word(o3, 24), 19);
    // The replay for r3 must not reach listeners that heard the change when it happened, so the
    // first object stays at 1.
    EXPECT_EQ(Word(o1, 4), 1);

    // A level load stores (unit, 0): a late reference then hears 20.
    listeners->LevelLoaded(30);
    listeners->LoadingClosed(30);
    listeners->MovieDone();
    // The three calls raise events 20, 21 and 22 once each, counted at offsets 12, 16 and 20.
    EXPECT_EQ(Word(o1, 12), 1);
    EXPECT_EQ(Word(o1, 16), 1);
    EXPECT_EQ(Word(o1, 20), 1);
    // r3 was listed during the level load and has counted event 20 once already. Taking it out and
    // adding it again triggers a second replay, which brings the count to 2, while event 18 stays
    // at 1 because the level load replaced the stored pair.
    listeners->RemoveListener(r3);
    listeners->AddListener(r3);
    EXPECT_EQ(Word(o3, 12), 2) << "the level load replayed";
    EXPECT_EQ(Word(o3, 4), 1) << "no pair stored any more";

    for (UnitRef* r : {r1, r2, r3}) DeleteRef(r);
    // An empty list shows that each reference was taken out, including the one whose script object
    // had been collected.
    EXPECT_EQ(listeners->Count(), 0u);
}

// A file system that only tells whether it is reading (status 1).
class ReadingStatus : public qel::FileSystem {
public:
    qel::FileRequest* RequestRead(qel::FileReceiver*, const char*, uint32_t) override { return nullptr; }
    qel::File* OpenFile(const char*) override { return nullptr; }
    bool FileExists(const char*) override { return false; }
    uint32_t GetFileSize(const char*) override { return 0; }
    void SetLanguageMask(uint32_t) override {}
    uint32_t GetLanguageMask() override { return 0; }
    // This is the one answer that varies; the other overrides exist to satisfy the interface and
    // do no file work.
    int32_t GetStatus() override { return status; }
    void Process() override {}
    void Synchronize() override {}
    void Suspend() override {}
    bool Resume() override { return true; }
    bool IsSuspended() override { return false; }
    void* LockRequestBuffer(qel::FileRequest*, uint32_t* size) override {
        *size = 0;
        return nullptr;
    }
    void UnlockRequestBuffer(qel::FileRequest*) override {}
    int32_t status = 0;
};

// Describes the reference as a value type of 12 bytes, the spacing the tests use when they lay
// several values out in one block. Its fifteen rows, 0 to 14, are all native and are looked up by
// row number.
ScriptTypeBuilder UnitRefType() {
    ScriptTypeBuilder ref(kUnitRefId, 2, 45);
    ref.Name("unitref").PackagePath("game/script/game/game").ValueType().States({0}).DataSize(12);
    for (uint32_t row = 0; row <= 14; ++row) ref.Function(NativeRow());
    return ref;
}

TEST_F(UnitScripts, WaitForLoadRunsWhileTheFilesAreReadingUntilStopped) {
    Load({Build(UnitRefType())});
    // Row 4 is a latent native: instead of finishing in the call it returns a sequence, which is
    // then polled for whether it still runs.
    const qel::NativeFunction wait =
        qel::GetNativeFunction(Type(kUnitRefId)->GetImage()->functions.Get()[4].nativeFunction);
    ASSERT_NE(wait.latent, nullptr);
    ReadingStatus files;
    qel::SetMultiFileSystemWrapper(&files);
    files.status = 1;
    qel::ScriptSequence* sequence = wait.latent(nullptr, 0, nullptr);
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->GetTypeName(), "NtLoadingSequence");
    EXPECT_TRUE(sequence->IsRunning());
    // The sequence asks the file system anew on each poll. It reports not running at status 0 and
    // running again once the status is back to 1, so going idle does not end it for good.
    files.status = 0;
    EXPECT_FALSE(sequence->IsRunning()) << "nothing is being read";
    files.status = 1;
    EXPECT_TRUE(sequence->IsRunning());
    // Stopping is final, in contrast to the idle case: the status is still 1 here, yet the
    // sequence no longer runs.
    sequence->Stop();
    EXPECT_FALSE(sequence->IsRunning()) << "stopped";
    qel::DestroySequence(sequence);
    // The wrapper points at a local file system, so it is cleared before that object goes away.
    qel::SetMultiFileSystemWrapper(nullptr);
}

// Rows 6-14: the unit's own stickies (kind unit, keyed by its id), set and
// read by symbol through a temporary that never listens.
TEST_F(UnitScripts, UnitReferencesSetAndReadTheirUnitsStickies) {
    Load({Build(UnitRefType())});
    // Sticky values outlive a single test, so the store is emptied here and again at the end;
    // otherwise an entry left by an earlier test could answer these reads.
    GetStickyVariables().Reset();
    qel::NtUnitRefScriptType type("game/script/game/game", "unitref");
    // One 32-byte block holds everything the natives touch: two 12-byte references at 0 and 12,
    // the 16-bit symbol at 24 and the 32-bit result at 28. The symbol is passed as an arena
    // offset, so it has to live in allocator memory and not on the stack.
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(32, qel::kMemTagMisc));
    const uint16_t forty = 40, fortyOne = 41;
    type.ConstructValue(block, &forty);
    type.ConstructValue(block + 12, &fortyOne);
    auto* symbol = reinterpret_cast<uint16_t*>(block + 24);
    *symbol = 5;
    auto* result = reinterpret_cast<uint32_t*>(block + 28);
    const uint32_t sym = qel::ArenaOffsetOf(symbol);
    // Calls a native with the reference itself in the place of the script object. The result is
    // filled with a pattern first, so a getter that writes nothing gives the pattern back and
    // cannot pass for a zero.
    auto call = [&](uint8_t* ref, uint32_t row, std::vector<uint32_t> args) {
        *result = 0xAAAAAAAAu;
        qel::GetNativeFunction(Type(kUnitRefId)->GetImage()->functions.Get()[row].nativeFunction)
            .immediate(reinterpret_cast<ScriptObject*>(ref), static_cast<int32_t>(args.size()), args.data(),
                       qel::Ref32<void>(result));
        return *result;
    };
    float half = 1.5f;
    uint32_t halfBits;
    // Arguments travel as 32-bit words, so the float is handed over by its bits and compared by
    // its bits when read back.
    std::memcpy(&halfBits, &half, 4);
    // Row 6 stores the int 77, row 7 a true flag and row 8 the float 1.5, all under symbol 5. The
    // reads below find all three, so the kinds do not overwrite each other.
    call(block, 6, {sym, 77});
    call(block, 7, {sym, 1});
    call(block, 8, {sym, halfBits});
    // cases: the reference, the row that reads, what it gives
    const struct {
        uint8_t* ref;
        uint32_t row;
        uint32_t value;
    } cases[] = {{block, 9, 77u}, {block, 12, 77u}, {block, 11, halfBits}, {block, 14, halfBits},
                 {block + 12, 9, 0u}, {block + 12, 11, 0u}};
    for (const auto& c : cases) EXPECT_EQ(call(c.ref, c.row, {sym}), c.value) << c.row << (c.ref == block);
    // Just the low byte is compared, since a flag result need not replace the rest of the fill
    // pattern.
    EXPECT_EQ(call(block, 10, {sym}) & 0xFF, 1u);
    EXPECT_EQ(call(block, 13, {sym}) & 0xFF, 1u);
    EXPECT_EQ(call(block + 12, 10, {sym}) & 0xFF, 0u) << "another unit's";
    // The entry is unit 40's, of kind unit, and has no listener.
    qel::NtSticky probe{};
    // Key 40 is the first reference's unit id and id 5 is the number stored in the symbol.
    probe.key = 40;
    probe.id = 5;
    probe.kind = qel::kStickyOwnerUnit;
    // This lookup has to come before the listener query below, which uses probe.index, a field the
    // test does not fill in itself.
    EXPECT_EQ(qel::Stickies::Get(&probe, qel::kStickyInt), 77u);
    EXPECT_EQ(qel::Stickies::Listener(qel::kStickyInt, probe.index), nullptr);
    // Without a symbol nothing is set and nothing read.
    call(block, 6, {0, 5});
    EXPECT_EQ(qel::Stickies::Get(&probe, qel::kStickyInt), 77u);
    // The result was filled with the pattern beforehand, so a zero means the native wrote it even
    // though it had no symbol to read.
    EXPECT_EQ(call(block, 9, {0}), 0u);
    type.DestructValue(block);
    type.DestructValue(block + 12);
    qel::GetDefaultAllocator()->Free(block);
    GetStickyVariables().Reset();
}

TEST_F(UnitScripts, UnitReferenceValuesOwnTheirNamesAndJoinTheListenersAsMembers) {
    LoadSlot(3, 40, "cliffs");
    qel::NtUnitRefScriptType type("game/script/game/game", "unitref");
    // Three 12-byte references lie side by side: a at 0, b at 12 and c at 24.
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(36, qel::kMemTagMisc));
    const uint16_t id = 40;
    type.ConstructValue(block, &id);
    // Without initial data the value starts as id 0 with no name, which the checks on b confirm
    // before the copy.
    type.ConstructValue(block + 12, nullptr);
    type.ConstructValue(block + 24, nullptr);
    auto* a = reinterpret_cast<UnitRef*>(block);
    auto* b = reinterpret_cast<UnitRef*>(block + 12);
    auto* c = reinterpret_cast<UnitRef*>(block + 24);
    EXPECT_STREQ(a->GetName(), "cliffs");
    EXPECT_EQ(b->GetUnitID(), 0);
    EXPECT_EQ(b->GetName(), nullptr);
    type.CopyValue(b, a);
    EXPECT_STREQ(b->GetName(), "cliffs");
    EXPECT_NE(b->GetName(), a->GetName()) << "each value owns its copy";

    // Equals: equal ids, but id 0 never equals anything.
    const auto equals = [](const UnitRef* x, const UnitRef* y) { return qel::UnitRefEquals(*x, *y); };
    EXPECT_TRUE(equals(a, b));
    // Comparing c with itself shows that the rule for id 0 comes before any equality of the ids.
    EXPECT_FALSE(equals(c, c));

    // A member of a game-base object joins the listeners; a function local or
    // another owner does not; destruction leaves the list.
    qel::GCRoot owner(MakeListener());
    // The null last argument marks the value as a member of the object and not a function's local,
    // and it is this case that joins the list.
    type.StartMember(a, owner.Get<ScriptObject>(), nullptr);
    EXPECT_TRUE(GetScriptUnitListeners()->IsListed(a));
    EXPECT_EQ(a->ScriptHandle().Get(), owner.Get());
    // The block's address merely serves as a non-null function entry, which turns the same call
    // into the case of a function local.
    type.StartMember(c, owner.Get<ScriptObject>(), reinterpret_cast<qel::ScriptFunctionEntry*>(block));
    EXPECT_FALSE(GetScriptUnitListeners()->IsListed(c));
    // The destructors run before the block is freed. Since a is still listed at this point, the
    // count of zero below depends on its destructor taking it off the list.
    type.DestructValue(a);
    type.DestructValue(b);
    type.DestructValue(c);
    EXPECT_EQ(GetScriptUnitListeners()->Count(), 0u);
    qel::GetDefaultAllocator()->Free(block);
}

TEST_F(UnitScripts, FogTakesBytesByTheInterpretersRuleAndNeedsNearBelowFar) {
    StreamUnit* unit = LoadSlot(0, 11, "aa");
    ScriptObject* o = unit->scriptRoot.Get<ScriptObject>();
    // Packs the five floats into argument words bit for bit, in the order red, green, blue, near,
    // far.
    const auto words = [](float r, float g, float b, float n, float f) {
        std::vector<uint32_t> w(5);
        const float v[5] = {r, g, b, n, f};
        std::memcpy(w.data(), v, sizeof v);
        return w;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CallUnit(3, o, words(10.9f, 300.0f, nan, 1.0f, 50.0f), qel::Ref32<void>());
    EXPECT_EQ(unit->fogOn, 1);
    // The fraction is dropped, so 10.9 gives 10. A value above a byte wraps instead of stopping at
    // 255: 300 & 0xFF is 44.
    EXPECT_EQ(unit->fogColour[0], 10);
    EXPECT_EQ(unit->fogColour[1], 300 & 0xFF);
    EXPECT_EQ(unit->fogNear, 1.0f);
    // The call also has to reach the renderer's fog override, not just the fields of the slot.
    EXPECT_TRUE(RENDER_GetFogOverride().on);
    EXPECT_EQ(RENDER_GetFogOverride().farDistance, 50.0f);

    // Near not below far (or NaN): only the flag changes.
    CallUnit(3, o, words(1, 2, 3, nan, 5.0f), qel::Ref32<void>());
    EXPECT_EQ(unit->fogOn, 0);
    // The refused call passed red as 1, so the 10 from the first call shows that the colour was
    // left alone.
    EXPECT_EQ(unit->fogColour[0], 10);
    CallUnit(3, o, words(1, 2, 3, 9.0f, 5.0f), qel::Ref32<void>());
    EXPECT_EQ(unit->fogOn, 0);

    // The unit flag goes into the slot's script flag byte.
    CallUnit(14, o, {1}, qel::Ref32<void>());
    EXPECT_EQ(unit->overlayHold, 1);
    CallUnit(14, o, {0}, qel::Ref32<void>());
    EXPECT_EQ(unit->overlayHold, 0);
}

TEST_F(UnitScripts, AttachingToAUnitsMarkupRaisesFourAndSixAndLeavingItFiveAndSevenForOwnedMarkup) {
    StreamUnit* unit = LoadSlot(0, 11, "aa");
    ScriptObject* o = unit->scriptRoot.Get<ScriptObject>();
    auto manager = std::make_unique<VQMarkupManager>();
    // The global manager pointer refers to this local one and is set back to null at the end,
    // before the unique pointer destroys it.
    SetMarkupManager(manager.get());
    MarkupRecords records;
    MarkupRecord* box = records.One(10, {});
    box->markupId = 5;
    MarkupRecord* other = records.One(10, {});
    other->markupId = 6;
    manager->AddMarkupRecords(box, 1, 0xFFFFFFFFu, nullptr);
    manager->AddMarkupRecords(other, 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* item = manager->FindMarkup(5, 0);
    ASSERT_NE(item, nullptr);

    // A unit member naming markup 5, and one of the same unit naming 6.
    const qel::NativeTypeRow row{"game/script/game/game", "markup", "NtMarkup", 8, 4, 1, false};
    qel::NativeScriptType* type = INSTANCE_CreateValueType(row);
    ASSERT_NE(type, nullptr);
    // The test takes its own count on the type, matched by the Release near the end, after the
    // last value has been destructed.
    type->AddRef();
    auto* ids = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    ids[0] = 5;
    ids[1] = 6;
    auto* values = static_cast<NtMarkup*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(NtMarkup), qel::kMemTagMisc));
    // Both values become members of the same unit object, so whichever value is notified, the
    // events are counted in o.
    for (int k = 0; k < 2; ++k) {
        type->ConstructValue(&values[k], &ids[k]);
        type->StartMember(&values[k], o, nullptr);
    }

    Instance character;
    character.introUniqueID = 77;
    // The returned 1 fits the single value that names markup 5; the other names 6 and is not
    // reached.
    EXPECT_EQ(PLAYER_MarkupAttached(item, &character), 1);
    EXPECT_EQ(Word(o, 20), 1) << "event 4";
    EXPECT_EQ(Word(o, 28), 1) << "event 6: the character's instance reference";
    // Offsets 24 and 32 count events 5 and 7, the leaving pair, which attaching must not raise.
    EXPECT_EQ(Word(o, 24) + Word(o, 32), 0);
    // Leaving world markup (no owner) without a known character: 5 only.
    EXPECT_EQ(PLAYER_MarkupDetached(item, nullptr), 1);
    EXPECT_EQ(Word(o, 24), 1) << "event 5";
    EXPECT_EQ(Word(o, 32), 0) << "no event 7 for markup without owner";
    EXPECT_EQ(PLAYER_MarkupAttached(nullptr, &character), 0);
    // Released from an item an instance owns: 5, then 7 naming that owner
    // (the unit watcher hears the owner whatever the character).
    Instance itemOwner;
    itemOwner.introUniqueID = 90;
    MarkupItem owned;
    owned.owner = &itemOwner;
    // The event carries no character, yet event 7 is still raised, because the owner is taken from
    // the item.
    MarkupWatcher_NotifyRelease(MarkupScriptListener(&values[1]), MarkupScriptEvent{&owned, nullptr, 0});
    EXPECT_EQ(Word(o, 24), 2) << "event 5";
    EXPECT_EQ(Word(o, 32), 1) << "event 7 for the item's owner";
    // A watcher without a script object hears nothing.
    NtMarkup orphan{};
    MarkupWatcher_NotifyRelease(MarkupScriptListener(&orphan), MarkupScriptEvent{&owned, &character, 0});
    EXPECT_EQ(Word(o, 24), 2);
    // A value that is gone names nothing any more.
    type->DestructValue(&values[0]);
    // With the first value destructed, no value names markup 5 any longer, so the same call now
    // returns 0 and event 4 stays at 1.
    EXPECT_EQ(PLAYER_MarkupAttached(item, &character), 0);
    EXPECT_EQ(Word(o, 20), 1);

    type->DestructValue(&values[1]);
    qel::GetDefaultAllocator()->Free(values);
    qel::GetDefaultAllocator()->Free(ids);
    type->Release();
    SetMarkupManager(nullptr);
}

}  // namespace
}  // namespace scripttest
