// Fixed calls from native code into script objects (ScriptCaller), the
// per-frame notification walk and the dispatcher manager's instance-died
// broadcast.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/native_script_type.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_hooks.h"
#include "script/script_object.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptCaller;
using qel::ScriptFixedFunction;
using qel::ScriptObject;

constexpr const char* kCallerPath = "test/script/caller/caller";

// One recorded call. The arguments are copied into a vector, so a test can compare them after the
// native function has returned.
struct Call {
    std::string row;
    ScriptObject* self;
    std::vector<uint32_t> args;
};
// Calls in the order they happened, shared by every recorder below. SetUp empties it, and tests
// that run in phases clear it between them so that indexes start again at 0.
std::vector<Call> g_seen;
// Set by a test: the dispatcher that the first death notification unregisters.
ScriptObject* g_unregisterOnCall = nullptr;

// Each Row instantiates a separate function, so the name stored in g_seen tells which of the
// type's functions ran even though the body is shared. Row indexes kRows and must stay within 0 to
// 4.
template <int Row>
void Record(ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    static const char* const kRows[] = {"state0", "state1", "frame", "death", "dispatcher"};
    g_seen.push_back(Call{kRows[Row], self, std::vector<uint32_t>(args, args + argc)});
    // The call is already recorded at this point, so the handler that does the unregistering still
    // shows up in g_seen. Clearing the pointer afterwards limits this to one removal per test.
    if (Row == 4 && g_unregisterOnCall != nullptr) {
        qel::GetDispatcherManager()->Unregister(g_unregisterOnCall);
        g_unregisterOnCall = nullptr;
    }
}

class CallerNativeType : public qel::NativeScriptType {
public:
    CallerNativeType() : NativeScriptType(kCallerPath, "callee") {}
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        // Index N gets Record<N>, so these indexes, the order of kRows and the five functions
        // built in SetUp have to change together.
        SetNative(0, qel::RegisterNativeFunction(&Record<0>));
        SetNative(1, qel::RegisterNativeFunction(&Record<1>));
        SetNative(2, qel::RegisterNativeFunction(&Record<2>));
        SetNative(3, qel::RegisterNativeFunction(&Record<3>));
        SetNative(4, qel::RegisterNativeFunction(&Record<4>));
        return true;
    }
};

// Slots: 0 is a per-state function (row 0 in state 0, row 1 in state 1),
// 1 the frame function, 2 the death function, 3 the dispatcher notification.
class Caller : public ScriptWorld {
protected:
    // Runs the base fixture first because the script manager and loading used here depend on it.
    // The native type is registered before Load brings in the script type with the same path and
    // name.
    void SetUp() override {
        ScriptWorld::SetUp();
        g_seen.clear();
        g_unregisterOnCall = nullptr;
        GetScriptManager()->RegisterNativeScriptType(new CallerNativeType());
        ScriptTypeBuilder b(950, 7, 1);
        b.Name("callee").PackagePath(kCallerPath).States({0, 1}).DataSize(16);
        for (int i = 0; i < 5; ++i) {
            ScriptFunctionSpec f;
            f.native = true;
            f.kind = qel::kFunctionImmediate;
            b.Function(f);
        }
        // The braces hold function indexes. Slot 0 lists one per state, so function 0 serves state
        // 0 and function 1 serves state 1. The tests that use slots 1 to 3 leave their objects in
        // state 0.
        b.Slot(0, {0, 1}).Slot(1, {2}).Slot(2, {3}).Slot(3, {4});
        Load({Build(b)});
        // Fixed slots are set through a free function and belong to no object, so they would carry
        // over between tests. Starting with none recorded means a test reaches only the slots it
        // sets itself.
        for (int32_t f = 0; f < static_cast<int32_t>(ScriptFixedFunction::Count); ++f) {
            qel::ScriptCaller_SetFixedSlot(static_cast<ScriptFixedFunction>(f), qel::kScriptNoFixedSlot);
        }
        qel::CreateDispatcherManager();
    }
    // The notify list and the dispatcher manager refer to script objects, so both are emptied
    // before the base fixture takes its world down.
    void TearDown() override {
        qel::ClearFrameNotifyList();
        qel::DeleteDispatcherManager();
        for (int32_t f = 0; f < static_cast<int32_t>(ScriptFixedFunction::Count); ++f) {
            qel::ScriptCaller_SetFixedSlot(static_cast<ScriptFixedFunction>(f), qel::kScriptNoFixedSlot);
        }
        ScriptWorld::TearDown();
    }
    // The result is a raw pointer that nothing roots. A test that needs the object to survive a
    // collection must hold it in a GCRoot.
    ScriptObject* Create() {
        qel::ScriptType* t = Type(950);
        return GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
    }
    // Gives the 32-bit offset under which an object appears among the recorded argument words, for
    // use in expected values.
    static uint32_t Word(ScriptObject* o) { return qel::Ref32<qel::GCObject>(o).Offset(); }
};

TEST_F(Caller, DamageFunctionGetsItsFourArgumentsForTheCurrentState) {
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::Damage, 0);
    ScriptObject* victim = Create();
    ScriptObject* attacker = Create();
    qel::GCRoot holdVictim(victim), holdAttacker(attacker);

    ScriptCaller(victim).CallDamageFunction(attacker, victim, 2.5f, 7);
    // The tests switch an object's state by writing the start of its data. With 1 here, the same
    // slot 0 leads to function 1 instead of function 0.
    victim->GetData()[0] = 1;
    ScriptCaller(victim).CallDamageFunction(nullptr, victim, 1.0f, -1);

    ASSERT_EQ(g_seen.size(), 2u);
    const float given = 2.5f;
    // A float argument travels as its bit pattern, not as a converted integer: 2.5f is expected as
    // 0x40200000, not 2. Copying the bytes yields that word.
    uint32_t amount;
    std::memcpy(&amount, &given, 4);
    EXPECT_EQ(g_seen[0].row, "state0");
    EXPECT_EQ(g_seen[0].self, victim);
    EXPECT_EQ(g_seen[0].args, (std::vector<uint32_t>{Word(attacker), Word(victim), amount, 7u}));
    EXPECT_EQ(g_seen[1].row, "state1") << "the function of the object's current state";
    EXPECT_EQ(g_seen[1].args[0], 0u) << "a null attacker goes as 0";
    EXPECT_EQ(g_seen[1].args[3], 0xFFFFFFFFu);
}

// A broadcast hit calls the hook function of every entry whose state byte
// is 2, with its four words, and no other entry.
TEST_F(Caller, AHitIsBroadcastOnlyToTheActiveScriptHooks) {
    ScriptObject* a = Create();
    ScriptObject* b = Create();
    qel::GCRoot holdA(a), holdB(b);
    struct Entry {
        int32_t index;
        ScriptObject* object;
        uint8_t state;
    } entries[] = {{0, a, kScriptHookActive}, {1, b, 1}, {2, nullptr, kScriptHookActive}, {31, b, kScriptHookActive}};
    // Of the four entries only indexes 0 and 31 qualify: index 1 has state 1, and index 2 is
    // active but has no object. That is why two calls are expected, in index order.
    for (const Entry& e : entries) *SCRIPTHOOK_Entry(e.index) = ScriptHookEntry{e.object, 0, e.state};
    // Index 31 is the last valid one, and the first index past it yields null rather than an
    // entry.
    EXPECT_EQ(SCRIPTHOOK_Entry(32), nullptr);
    SCRIPTHOOK_BroadcastHit(12, 3, SCRIPTHOOK_FloatWord(5.0f), 0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].self, a);
    EXPECT_EQ(g_seen[0].args, (std::vector<uint32_t>{12u, 3u, SCRIPTHOOK_FloatWord(5.0f), 0u}));
    EXPECT_EQ(g_seen[1].self, b) << "the last entry, active";
    // The fixture does not reset the hook table, so the entries are blanked here. Otherwise they
    // would still point at this test's objects.
    for (const Entry& e : entries) *SCRIPTHOOK_Entry(e.index) = ScriptHookEntry{};
}

// Covers three separate reasons for a silent no-op: no slot recorded for the function, a recorded
// slot the type lacks, and a null object.
TEST_F(Caller, FunctionsWithoutARecordedSlotOrObjectCallNothing) {
    ScriptObject* o = Create();
    qel::GCRoot hold(o);
    ScriptCaller(o).CallDeathFunction();
    ScriptCaller(o).CallIntFunction(3);
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::IntArgument, 9);  // the type has no slot 9
    ScriptCaller(o).CallIntFunction(3);
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::Death, 2);
    ScriptCaller(nullptr).CallDeathFunction();
    EXPECT_TRUE(g_seen.empty());
    // Same slot as the null call above but with a real object, which shows that the missing object
    // alone had stopped that call.
    ScriptCaller(o).CallDeathFunction();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].row, "death");
}

TEST_F(Caller, ArgumentListsKeepTheirOrder) {
    // All three functions share slot 0, so they land in the same recorder and are told apart only
    // by call order. The offsets 0x40 and 0x80 are arbitrary, since the recorder copies the words
    // and never follows them.
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::SixInts, 0);
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::InstanceEvent, 0);
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::PointerInt, 0);
    ScriptObject* o = Create();
    ScriptObject* other = Create();
    qel::GCRoot hold(o), holdOther(other);
    ScriptCaller(o).CallSixIntFunction({1, 2, 3, 4, 5, -6});
    ScriptCaller(o).CallInstanceEvent(o, other, 12, qel::Ref32<void>::FromOffset(0x40));
    ScriptCaller(o).CallPointerIntFunction(qel::Ref32<void>::FromOffset(0x80), 5);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5, 0xFFFFFFFAu}));
    EXPECT_EQ(g_seen[1].args, (std::vector<uint32_t>{Word(o), Word(other), 12, 0x40}));
    EXPECT_EQ(g_seen[2].args, (std::vector<uint32_t>{0x80, 5}));
}

TEST_F(Caller, FrameWalkCallsLiveObjectsAndSkipsCollectedOnes) {
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::Frame, 1);
    ScriptObject* kept = Create();
    ScriptObject* dropped = Create();
    qel::GCRoot hold(kept);
    // The list takes handles, and a handle does not keep its object alive. The object left without
    // a GCRoot is therefore notified in the first walk but is gone after the collection.
    qel::GetFrameNotifyList().PushBack(qel::GCHandle(dropped));
    qel::GetFrameNotifyList().PushBack(qel::GCHandle(kept));

    qel::FireFrameNotifyList();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].self, dropped);
    EXPECT_EQ(g_seen[1].self, kept);

    g_seen.clear();
    qel::GetGarbageCollector()->CollectUntilStable();
    qel::FireFrameNotifyList();
    ASSERT_EQ(g_seen.size(), 1u) << "the collected object's node is released";
    EXPECT_EQ(g_seen[0].self, kept);
    EXPECT_EQ(g_seen[0].row, "frame");
}

TEST_F(Caller, DispatchersHearEachDeathInTheOrderTheyStarted) {
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::DispatcherDeath, 3);
    ScriptObject* dying = Create();
    ScriptObject* first = Create();
    ScriptObject* second = Create();
    qel::GCRoot a(dying), b(first), c(second);
    qel::ScriptDispatcherManager* m = qel::GetDispatcherManager();

    m->BroadcastInstanceDied(dying);
    EXPECT_TRUE(g_seen.empty()) << "an empty list does nothing";

    m->Register(first);
    m->Register(second);
    // Registering again adds a second entry instead of being ignored, so the list is now first,
    // second, first, and one broadcast makes three calls.
    m->Register(first);
    m->BroadcastInstanceDied(dying);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].self, first);
    EXPECT_EQ(g_seen[1].self, second);
    EXPECT_EQ(g_seen[2].self, first) << "started twice, told twice";
    EXPECT_EQ(g_seen[0].args, (std::vector<uint32_t>{Word(dying)}));

    g_seen.clear();
    m->Unregister(first);
    m->BroadcastInstanceDied(dying);
    ASSERT_EQ(g_seen.size(), 2u) << "one stop removes one entry";

    // Emptied so that the single line counted next can only come from unregistering an object that
    // was never registered.
    CapturedLog().clear();
    m->Unregister(dying);
    ASSERT_EQ(CapturedLog().size(), 1u);
    EXPECT_NE(CapturedLog()[0].find("not referred to by ScriptDispatcherManager"), std::string::npos);
}

TEST_F(Caller, DispatcherStoppedByAHandlerDuringABroadcastIsSkipped) {
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::DispatcherDeath, 3);
    ScriptObject* dying = Create();
    ScriptObject* first = Create();
    ScriptObject* second = Create();
    qel::GCRoot a(dying), b(first), c(second);
    qel::ScriptDispatcherManager* m = qel::GetDispatcherManager();
    m->Register(first);
    m->Register(second);
    // The recorder for the first dispatcher removes the second while the broadcast is still
    // walking the list. The walk must tolerate that change and must not call the entry it had yet
    // to reach.
    g_unregisterOnCall = second;
    m->BroadcastInstanceDied(dying);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].self, first);
    EXPECT_FALSE(m->IsRegistered(second));
}

}  // namespace
}  // namespace scripttest

namespace scripttest {
namespace {

TEST_F(Caller, AHeldObjectsCachedFunctionIsCalledForItsCurrentState) {
    ScriptObject* o = Create();
    qel::GCRoot hold(o);
    const qel::ScriptObjectHandle holder(o);
    qel::ScriptObject_CallCachedFunction(holder, ScriptFixedFunction::InstanceRemoved);   // not recorded
    qel::ScriptObject_CallCachedFunction(qel::ScriptObjectHandle(), ScriptFixedFunction::Frame);
    EXPECT_TRUE(g_seen.empty());
    // The same holder found nothing a moment ago. Recording the slot now has to take effect, so an
    // earlier miss must not be remembered.
    qel::ScriptCaller_SetFixedSlot(ScriptFixedFunction::InstanceRemoved, 0);
    qel::ScriptObject_CallCachedFunction(holder, ScriptFixedFunction::InstanceRemoved);
    o->GetData()[0] = 1;
    qel::ScriptObject_CallCachedFunction(holder, ScriptFixedFunction::InstanceRemoved);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].row, "state0");
    EXPECT_EQ(g_seen[1].row, "state1") << "looked up for the state the object is in now";
    EXPECT_TRUE(g_seen[0].args.empty());
    EXPECT_EQ(g_seen[1].self, o);
}

}  // namespace
}  // namespace scripttest
