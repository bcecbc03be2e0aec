// The native type registry, the script manager and script objects: creation,
// data blocks and their initial values, starting, stopping, state changes and
// sequence updates, and calls from native code.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "data/save/unlockable_values.h"
#include "data/stream/scenario_manager.h"
#include "data/stream/unit_ref_values.h"
#include "net/online_script_types.h"
#include "script/native_classes.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_object.h"
#include "script/script_scope.h"
#include "script/script_sequence.h"
#include "script_fixture.h"
#include "ui/ui_screens.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

// ActorType gives its script types this same path and the name "actor". Native types are looked up
// by name and package together, so both must match for a loaded type to be bound to
// TestNativeType.
constexpr const char* kTestPath = "test/script/test/test";

// What the test natives saw.
std::map<std::string, int> g_calls;
// The state that a sequence named "changer" asks for at its next update; 0 means no request.
int32_t g_changeTo = 0;

// Counts its updates in g_calls under its name plus ".update" and runs until Stop. One named
// "changer" also moves its owner to the state in g_changeTo, which lets a test change state in the
// middle of an update pass.
class CountingSequence : public qel::ScriptSequence {
public:
    explicit CountingSequence(ScriptObject* owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
    bool IsRunning() const override { return m_running; }
    void Stop() override { m_running = false; }
    void Update(float) override {
        ++g_calls[m_name + ".update"];
        if (m_name == "changer" && g_changeTo != 0) {
            const int32_t to = g_changeTo;
            // Cleared before the change, so one request gives one state change however often the
            // sequence is updated.
            g_changeTo = 0;
            // As a script would: the change happens inside a running execution.
            qel::ScriptExec_EnterExecution(nullptr);
            // No member of this sequence is read after this call, because the change can stop the
            // very sequence whose Update is still running.
            m_owner->ChangeState(to);
            qel::ScriptExec_LeaveExecution();
        }
    }

private:
    ScriptObject* m_owner;
    std::string m_name;
    bool m_running = true;
};

// The key "entry0" counts entries into the state, while "entry0.update" counts updates of the
// sequence returned here. The sequence is handed to the caller, and no test deletes it.
qel::ScriptSequence* EntryState0(ScriptObject* self, int32_t, const uint32_t*) {
    ++g_calls["entry0"];
    return new CountingSequence(self, "entry0");
}
qel::ScriptSequence* EntryState1(ScriptObject* self, int32_t, const uint32_t*) {
    ++g_calls["entry1"];
    return new CountingSequence(self, "entry1");
}
// An immediate native: it starts no sequence and writes its answer through result. A bool takes
// one byte, so one byte is written, and a null result is allowed.
void AnswerTrue(ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void> result) {
    ++g_calls["answer"];
    if (result) *static_cast<uint8_t*>(result.Get()) = 1;
}

// Binds rows 0 (state 0 entry), 1 (state 1 entry) and 2 (a bool answer).
class TestNativeType : public qel::NativeScriptType {
public:
    explicit TestNativeType(const char* name) : NativeScriptType(kTestPath, name) {}
    // Runs once for each loaded copy of a type, which the "bind" count shows. The base call comes
    // first because SetNative takes a row but no type: it fills the function table of the type
    // bound last.
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        ++g_calls["bind"];
        SetNative(0, qel::RegisterNativeFunction(&EntryState0));
        SetNative(1, qel::RegisterNativeFunction(&EntryState1));
        SetNative(2, qel::RegisterNativeFunction(&AnswerTrue));
        return true;
    }
};

class Objects : public ScriptWorld {
protected:
    // The registrations decide how many native types answer a name, so the count of 129 in the
    // registry test depends on this list. The manager is asked for after ScriptWorld::SetUp has
    // run.
    void SetUp() override {
        // The classes built beside their owners join as in the running game.
        UI_RegisterScriptScreenClasses();
        NET_RegisterOnlineScriptTypes();
        SAVE_RegisterUnlockableClasses();
        STREAM_RegisterUnitRefClass();
        STREAM_RegisterScenarioClasses();
        ScriptWorld::SetUp();
        // The counters are globals that outlive a test, so what an earlier test counted must go
        // before the next one compares exact numbers.
        g_calls.clear();
        g_changeTo = 0;
        GetScriptManager()->RegisterNativeScriptType(new TestNativeType("actor"));
    }
    // A type bound to TestNativeType: states 0 to 2, entries for states 0 and 1,
    // slot 0 answering through row 2.
    static ScriptTypeBuilder ActorType(uint32_t id, uint16_t scriptId) {
        // Type() finds a type by the first id, CreateObject by package id and script id. Actor
        // types share package 7, so two of them loaded together need different script ids, such as
        // 900 with 1 and 901 with 2.
        ScriptTypeBuilder b(id, 7, scriptId);
        b.Name("actor").PackagePath(kTestPath).States({0, 1, 2}).DataSize(32);
        for (int i = 0; i < 3; ++i) {
            ScriptFunctionSpec f;
            f.native = true;
            // Rows 0 and 1 are latent because their natives return a sequence that goes on
            // running; row 2 is immediate and returns a bool at once.
            f.kind = i < 2 ? qel::kFunctionLatent : qel::kFunctionImmediate;
            f.returnType = ScriptSpec::Kind(i == 2 ? qel::kKindBool : qel::kKindNone);
            b.Function(f);
        }
        // The row numbers must agree with those in TestNativeType::Bind. State 2 is declared but
        // gets no entry.
        b.StateEntry(0, 0).StateEntry(1, 1).Slot(0, {2});
        return b;
    }
    // Gives null both for a type that is not loaded and for one that refuses to make objects. The
    // object is not started, and a test that goes on using it holds it with a GCRoot against the
    // collector.
    ScriptObject* Create(uint32_t id) {
        qel::ScriptType* t = Type(id);
        return t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
    }
};

// Compares the registered types with the row table first, then with a few literal values, so that
// a wrong row in the table itself can be noticed too.
TEST_F(Objects, RegistryHoldsTheTwoHundredNativeTypes) {
    qel::ScriptManager* m = GetScriptManager();
    const qel::NativeTypeRow* rows = qel::GetNativeTypeRows();
    std::map<std::string, int> perPackage;
    int objects = 0;
    int named = 0;
    for (uint32_t i = 0; i < qel::kNativeTypeRowCount; ++i) {
        qel::NativeScriptType* t = m->FindNativeType(rows[i].name, rows[i].package);
        ASSERT_NE(t, nullptr) << rows[i].name;
        EXPECT_EQ(t->GetValueSize(), rows[i].size) << rows[i].name;
        EXPECT_EQ(t->GetValueAlignment(), rows[i].alignment) << rows[i].name;
        EXPECT_EQ(t->HasStartFlag(), rows[i].startFlag != 0) << rows[i].name;
        EXPECT_EQ(t->IsValueType(), !rows[i].object) << rows[i].name;
        // Types whose classes are built answer their name; the others null.
        if (t->GetName()) {
            EXPECT_STREQ(t->GetName(), rows[i].name);
            ++named;
        }
        ++perPackage[rows[i].package];
        // Adds 1 for each row marked as an object type; the other rows are value types, 172 of the
        // 200.
        objects += rows[i].object;
    }
    // The four packages add up to the whole table: 8 + 7 + 110 + 75 = 200.
    EXPECT_EQ(perPackage["game/script/camera/camera"], 8);
    EXPECT_EQ(perPackage["game/script/core/core"], 7);
    EXPECT_EQ(perPackage["game/script/game/game"], 110);
    EXPECT_EQ(perPackage["game/script/ui/ui"], 75);
    EXPECT_EQ(objects, 28);
    // This number changes whenever a class gains or loses its name, or a registration in SetUp is
    // added or dropped.
    EXPECT_EQ(named, 129) << "core, game, globals, unit, instance, actor, dispatcher, ui screen, the HUD base, the online, profile and community info screens, the networking value, the leaderboards, the screenshot system and screenshot, the pack system and pack data, the online base and its five values, the nine property values, the twelve widget values, the render image and model values, the four menu and item values, the widget reference, the two styles, the six timelines and four timeline styles, the animation, the signal, the string factory, the two identifiers, the menu state, the four dialogs, the game data, the game values, the save, load, profile and experience menus and the two fixed-answer types, the HUD and standard-screen managers, the popups, the six PC option screens, vector, rotation, position, channel, "
                            "three stickies, game value, limit, difficulty, symbol, level info, globals reference, "
                            "the twelve unlockable, reward and award values, objective, the instance model's "
                            "values, clock, scenario, scenario manager, unit and scenario references, input, input action";
    // Expected values written out by hand, independent of the row table.
    struct Sample {
        const char* name;
        const char* package;
        uint32_t size, alignment;
        bool start;
    };
    for (const Sample& s : {Sample{"vector", "game/script/core/core", 16, 16, false},
                            Sample{"messagechannel", "game/script/core/core", 20, 4, true},
                            Sample{"rotationtarget", "game/script/camera/camera", 32, 4, false},
                            Sample{"stickybool", "game/script/game/game", 28, 4, true},
                            Sample{"symbol", "game/script/core/core", 2, 1, false},
                            Sample{"uinetworking", "game/script/ui/ui", 16, 4, false}}) {
        qel::NativeScriptType* t = m->FindNativeType(s.name, s.package);
        ASSERT_NE(t, nullptr) << s.name;
        EXPECT_EQ(t->GetValueSize(), s.size) << s.name;
        EXPECT_EQ(t->GetValueAlignment(), s.alignment) << s.name;
        EXPECT_EQ(t->HasStartFlag(), s.start) << s.name;
    }
    EXPECT_EQ(m->FindNativeType("vector", "game/script/game/game"), nullptr) << "names are per package";
    EXPECT_EQ(m->FindNativeType("corebase", "game/script/core/core")->IsValueType(), false);
}

TEST_F(Objects, ValueTypesMakeNoObjects) {
    ScriptTypeBuilder vector(50, 1, 1);
    vector.Name("vector").PackagePath("game/script/core/core").ValueType().DataSize(16);
    Load({Build(vector)});
    // Makes sure the nulls below come from the type being a value type and not from a failed link.
    ASSERT_TRUE(Type(50)->IsLinked());
    // Both ways of making an object are tried: through the manager by ids, and directly on the
    // native type.
    EXPECT_EQ(GetScriptManager()->CreateObject(1, 1), nullptr);
    EXPECT_EQ(Type(50)->GetNativeType()->CreateObject(Type(50)), nullptr);
}

// The natives live in the loaded image, so a type that is released and loaded again starts with an
// unfilled table and has to be bound anew.
TEST_F(Objects, BindingANewCopyReinstallsTheNatives) {
    LoadedFile& first = Load({Build(ActorType(900, 1))});
    EXPECT_NE(Type(900)->GetImage()->functions.Get()[0].nativeFunction, 0u);
    Release(first);
    // The old copy must be gone here, or the second load would not prove that a new one was bound.
    ASSERT_EQ(Type(900), nullptr);
    Load({Build(ActorType(900, 1))});
    EXPECT_EQ(g_calls["bind"], 2);
    // Registering the same function again gives the same number, so it can be compared with the
    // one Bind stored.
    EXPECT_EQ(Type(900)->GetImage()->functions.Get()[0].nativeFunction,
              qel::RegisterNativeFunction(&EntryState0));
}

TEST_F(Objects, SetNativeRefusesRowsPastTheTableAndUnboundFunctions) {
    Load({Build(ActorType(900, 1))});
    qel::NativeScriptType* native = Type(900)->GetNativeType();
    // The actor type has rows 0 to 2, so 3 is the first row past the end.
    EXPECT_FALSE(native->SetNative(3, qel::RegisterNativeFunction(&AnswerTrue)));
    // 0 stands for no function. The refusal leaves the entry installed by Bind in row 0, as the
    // last check shows.
    EXPECT_FALSE(native->SetNative(0, 0));
    EXPECT_TRUE(Logged("ScriptCritical"));
    EXPECT_EQ(Type(900)->GetImage()->functions.Get()[0].nativeFunction, qel::RegisterNativeFunction(&EntryState0));
}

TEST_F(Objects, StartingRunsTheStateEntryAndStopStartKeepsMembers) {
    ScriptTypeBuilder b = ActorType(900, 1);
    // Offset 4 keeps clear of byte 0, where the object's state is held.
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, ScriptInitial::Word(5)});
    Load({Build(b)});
    ScriptObject* o = Create(900);
    ASSERT_NE(o, nullptr);
    qel::GCRoot hold(o);
    EXPECT_EQ(g_calls["entry0"], 0) << "created, not started";
    o->StartObject();
    EXPECT_EQ(g_calls["entry0"], 1);
    EXPECT_EQ(g_calls["entry0.update"], 1) << "started sequences get one update of 0";
    // Writes 9 as a little-endian int over the initial 5. If the second start set the initial
    // values again, the last check would read 5.
    std::memcpy(o->GetData() + 4, "\x09\0\0\0", 4);
    o->StopObject();
    EXPECT_FALSE(o->HasSequences());
    o->StartObject();
    EXPECT_EQ(g_calls["entry0"], 2);
    EXPECT_EQ(o->GetData()[4], 9) << "members keep their values across stop and start";
}

TEST_F(Objects, StateChangeDuringTheUpdateEndsThePass) {
    Load({Build(ActorType(900, 1))});
    ScriptObject* o = Create(900);
    qel::GCRoot hold(o);
    o->StartObject();
    // Starting has already added the entry0 sequence, so the pass would visit "changer" and then
    // "entry0".
    o->AddSequence(new CountingSequence(o, "changer"));  // updated first: newest first
    // Starting entered state 0 and updated its sequence once; those counts are dropped so that the
    // checks see the next pass alone.
    g_calls.clear();
    g_changeTo = 1;
    // The changer's update takes the 1 from g_changeTo and calls ChangeState(1), which runs
    // EntryState1. The pass then stops before it reaches entry0.
    o->Update(0.1f);
    EXPECT_EQ(g_calls["changer.update"], 1);
    EXPECT_EQ(g_calls["entry0.update"], 0) << "the pass ended with the state change";
    EXPECT_EQ(g_calls["entry1"], 1);
    EXPECT_EQ(o->GetState(), 1);
    qel::ProcessDeferredDestructions();
}

TEST_F(Objects, ChangeStateToTheSameStateRestartsItsEntry) {
    Load({Build(ActorType(900, 1))});
    ScriptObject* o = Create(900);
    qel::GCRoot hold(o);
    o->StartObject();
    o->ChangeState(1);
    o->ChangeState(1);
    EXPECT_EQ(g_calls["entry1"], 2);
    // Both requests are ignored: the state stays 1 and its entry is not restarted. State 0 is
    // entered through StartObject, and ChangeState(0) does not lead back to it.
    o->ChangeState(3);  // past the state table
    o->ChangeState(0);  // no state
    EXPECT_EQ(o->GetState(), 1);
    EXPECT_EQ(g_calls["entry1"], 2);
}

TEST_F(Objects, HandleCallsASlotForTheCurrentState) {
    Load({Build(ActorType(900, 1))});
    ScriptObject* o = Create(900);
    qel::GCRoot hold(o);
    // Slot 0 leads to row 2, where AnswerTrue writes 1. The object was never started, so a slot
    // call needs its data block but no running state.
    EXPECT_TRUE(qel::ScriptObjectHandle(o).CallBool(0));
    EXPECT_FALSE(qel::ScriptObjectHandle(o).CallBool(1)) << "no such slot";
    o->FreeData();
    EXPECT_FALSE(qel::ScriptObjectHandle(o).CallBool(0)) << "no data block: nothing is called";
    // One call out of three reached the native. The other two got false without running anything.
    EXPECT_EQ(g_calls["answer"], 1);
}

TEST_F(Objects, MembersTakeTheirInitialValues) {
    ScriptTypeBuilder b = PlainType(910, 1);
    b.DataSize(64);
    // The list names elements 1 and 3, and the rest become 0. Five ints from offset 4 end at 24,
    // where the string reference begins.
    b.Member(ScriptMember{ScriptSpec::FixedArray(ScriptSpec::Kind(qel::kKindInt), 5), 4,
                          ScriptInitial::List({{1, ScriptInitial::Word(11)}, {3, ScriptInitial::Word(33)}})});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindString), 24, ScriptInitial::Text("hello")});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindFloat), 28, ScriptInitial::Float(2.5f)});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindBool), 32, ScriptInitial::Word(1)});
    // Has no initial value, yet the member does not stay null: it gets a reference object whose
    // record is null.
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindDtpRef), 36, {}});
    Load({Build(b)});
    ScriptObject* o = Create(910);
    qel::GCRoot hold(o);
    int32_t array[5];
    std::memcpy(array, o->GetData() + 4, sizeof array);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 11);
    EXPECT_EQ(array[2], 0);
    EXPECT_EQ(array[3], 33);
    EXPECT_EQ(array[4], 0);
    // A string member is a 32-bit reference to its text, not the characters themselves.
    const auto* text = reinterpret_cast<qel::Ref32<char>*>(o->GetData() + 24);
    EXPECT_STREQ(text->Get(), "hello");
    float f;
    std::memcpy(&f, o->GetData() + 28, 4);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(o->GetData()[32], 1);
    const auto* ref = reinterpret_cast<qel::Ref32<qel::ScriptDtpStructRef>*>(o->GetData() + 36);
    ASSERT_FALSE(ref->IsNull());
    EXPECT_EQ(ref->Get()->GetRecord(), nullptr);
}

TEST_F(Objects, TypesWhoseMembersShareBytesMakeNoObjects) {
    ScriptTypeBuilder overlap = PlainType(915, 1);
    // Two ints from offset 4 cover bytes 4 to 11, and the string reference placed at 8 falls on
    // the second one.
    overlap.Member(ScriptMember{ScriptSpec::FixedArray(ScriptSpec::Kind(qel::kKindInt), 2), 4, {}});
    overlap.Member(ScriptMember{ScriptSpec::Kind(qel::kKindString), 8, ScriptInitial::Text("x")});
    ScriptTypeBuilder onState = PlainType(916, 2);
    // An int at offset 0 collides with the state byte although the type has no other member.
    onState.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 0, {}});
    Load({Build(overlap), Build(onState)});
    EXPECT_EQ(Create(915), nullptr);
    EXPECT_EQ(Create(916), nullptr) << "byte 0 holds the state";
    EXPECT_TRUE(Logged("members overlap"));
}

// A native value's alignment is known only once its type is linked: a type
// loaded with it passes the load checks and is stopped when an object is made;
// one loaded after it is refused at load.
TEST_F(Objects, NativeValuesOffTheirAlignmentMakeNoObjects) {
    // Load failures are recorded and not treated as fatal, so the refused type further down can be
    // read back through Failures().
    SetScriptImageFailureHandler(&RecordFailure);
    ScriptTypeBuilder vector(50, 1, 1);
    vector.Name("vector").PackagePath("game/script/core/core").ValueType().DataSize(16);
    auto holder = [](uint32_t id, uint16_t offset) {
        ScriptTypeBuilder b = PlainType(id, static_cast<uint16_t>(id));
        // The value takes 16 bytes and the block 32, so offsets 4, 6 and 10 all fit (10 + 16 =
        // 26). Alignment is the one thing that differs between the three holders.
        b.Dependency(50).DataSize(32).Member(ScriptMember{ScriptSpec::Native(50), offset, {}});
        return b;
    };
    // Declared 16, but every access copies bytewise: 4 is all it needs.
    Load({Build(vector), Build(holder(941, 4)), Build(holder(942, 6))});
    EXPECT_TRUE(Failures().empty());
    ScriptObject* aligned = Create(941);
    EXPECT_NE(aligned, nullptr);
    qel::GCRoot hold(aligned);
    EXPECT_EQ(Create(942), nullptr);
    EXPECT_TRUE(Logged("off their alignment"));

    // The vector type is linked by now, so the same kind of mistake is caught at load and the type
    // never becomes available.
    Load({Build(holder(943, 10))});
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find("offset 10 is not a multiple of its alignment 4"), std::string::npos)
        << Failures()[0];
    EXPECT_EQ(Type(943), nullptr);
}

TEST_F(Objects, ObjectMemberWithATypeHoldsAStartedObjectOfIt) {
    ScriptTypeBuilder owner = PlainType(921, 2);
    // An object member whose initial value is a type makes a new object of that type when its
    // owner is created.
    owner.Member(ScriptMember{ScriptSpec::Object(900), 4, ScriptInitial::Type(900)});
    Load({Build(ActorType(900, 1)), Build(owner)});
    ScriptObject* o = Create(921);
    qel::GCRoot hold(o);
    const auto* member = reinterpret_cast<qel::Ref32<ScriptObject>*>(o->GetData() + 4);
    ASSERT_FALSE(member->IsNull());
    EXPECT_EQ(member->Get()->GetType(), Type(900));
    // The owner itself was not started and has no actor entry, so this count comes from the
    // member's object.
    EXPECT_EQ(g_calls["entry0"], 1) << "started";
    // The root holds the owner alone; the member's object survives because the collector reaches
    // it through the owner's data.
    qel::GetGarbageCollector()->FullCollect();
    EXPECT_EQ(Type(900)->GetObjects().size(), 1u) << "traced through the member";
    // Without the root neither object can be reached, so collecting until nothing more changes
    // removes both.
    hold.Release();
    qel::GetGarbageCollector()->CollectUntilStable();
    EXPECT_TRUE(Type(900)->GetObjects().empty());
}

TEST_F(Objects, CursorsWalkOwnMembersThenEachBaseAndVisitAnOffsetOnce) {
    auto member = [](uint16_t offset, uint32_t typeId) {
        return ScriptMember{ScriptSpec::Object(typeId), offset, ScriptInitial::Type(typeId)};
    };
    // Builds the chain 933 on 932 on 931 with object members at 4, then 8 and 4, then 12. Each
    // member makes an actor object, so the number of actors shows how many members were
    // initialised.
    ScriptTypeBuilder grand = PlainType(931, 1);
    grand.Member(member(12, 900));
    ScriptTypeBuilder base = PlainType(932, 2);
    base.Base(931).Member(member(8, 900)).Member(member(4, 900));
    ScriptTypeBuilder derived = PlainType(933, 3);
    derived.Base(932).Member(member(4, 900));  // re-declares the base's member at 4
    Load({Build(ActorType(900, 9)), Build(grand), Build(base), Build(derived)});
    std::vector<uint32_t> all, unique;
    for (qel::ScriptDataCursor c(Type(933)); !c.AtEnd(); c.Next()) all.push_back(c.Get()->offset);
    for (qel::ScriptUniqueDataCursor c(Type(933)); !c.AtEnd(); c.Next()) unique.push_back(c.Get()->offset);
    // Own members come first (4), then the base's in declared order (8, 4), then the grandparent's
    // (12). The unique cursor skips the second 4.
    EXPECT_EQ(all, (std::vector<uint32_t>{4, 8, 4, 12}));
    EXPECT_EQ(unique, (std::vector<uint32_t>{4, 8, 12}));
    ScriptObject* o = Create(933);
    qel::GCRoot hold(o);
    // Offsets 4, 8 and 12 give one actor each; initialising 4 for both declarations would have
    // made a fourth.
    EXPECT_EQ(Type(900)->GetObjects().size(), 3u) << "the re-declared member is initialised once";
}

// A thread that is dead after a set number of updates. With m_reenter set, it calls the manager's
// Update from inside its own.
class Thread : public qel::ScriptThread {
public:
    explicit Thread(int lives) : m_lives(lives) {}
    void Update(float) override {
        ++g_calls["thread.update"];
        --m_lives;
        if (m_reenter) GetScriptManager()->Update(0.0f);
    }
    bool IsAlive() const override { return m_lives > 0; }
    void Finish() override { ++g_calls["thread.finish"]; }
    bool CanPause() const override { return m_pausable; }
    void Pause() override { ++g_calls["thread.pause"]; }
    int m_lives;
    bool m_reenter = false;
    bool m_pausable = true;
};

TEST_F(Objects, ManagerUpdateFinishesADeadThreadInTheSamePass) {
    qel::ScriptManager* m = GetScriptManager();
    auto* dying = new Thread(1);
    auto* living = new Thread(5);
    living->m_pausable = false;
    m->AddThread(dying);
    m->AddThread(living);
    // Adding a thread that is already in the list changes nothing, so the count stays at 2.
    m->AddThread(dying);
    EXPECT_EQ(m->GetThreadCount(), 2u);
    // The first thread goes from 1 life to 0 and is finished and removed in this pass; the other
    // goes from 5 to 4. The pointer dying is not used after this.
    m->Update(0.1f);
    EXPECT_EQ(g_calls["thread.update"], 2);
    EXPECT_EQ(g_calls["thread.finish"], 1);
    EXPECT_EQ(m->GetThreadCount(), 1u);
    m->PauseThreads();
    EXPECT_EQ(g_calls["thread.pause"], 0) << "the living thread cannot pause";
    m->FinishAllThreads();
    EXPECT_EQ(m->GetThreadCount(), 0u);
}

TEST_F(Objects, GameGlobalsObjectIsCreatedAndStarted) {
    qel::ScriptManager* m = GetScriptManager();
    // The type is not loaded yet, so the call fails and logs; the same call succeeds once the type
    // is there.
    EXPECT_FALSE(m->CreateGameGlobalsObject(900));
    EXPECT_TRUE(Logged("Could not find GameGlobals script.\n"));
    Load({Build(ActorType(900, 1))});
    EXPECT_TRUE(m->CreateGameGlobalsObject(900));
    ASSERT_NE(m->GetGameGlobalsObject(), nullptr);
    EXPECT_EQ(g_calls["entry0"], 1);
    // The globals object is started again after the stop, which raises the count to 2, and it
    // keeps its data block.
    m->StopAllObjects();
    EXPECT_EQ(g_calls["entry0"], 2) << "restarted";
    EXPECT_NE(m->GetGameGlobalsObject()->GetData(), nullptr);
}

TEST_F(Objects, FrontEndScreenObjectIsMadeOnlyWhenItsClassIsLoaded) {
    qel::ScriptManager* m = GetScriptManager();
    // Neither id 0 nor the id of a type that is not loaded makes an object, and the screen object
    // stays null.
    EXPECT_FALSE(m->CreateUiScreenObject(0));
    EXPECT_FALSE(m->CreateUiScreenObject(901));
    EXPECT_EQ(m->GetUiScreenObject(), nullptr);
    Load({Build(ActorType(900, 1)), Build(ActorType(901, 2))});
    ASSERT_TRUE(m->CreateGameGlobalsObject(900));
    ASSERT_TRUE(m->CreateUiScreenObject(901));
    ScriptObject* screen = m->GetUiScreenObject();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen, m->GetGameGlobalsObject()) << "a second object";
    EXPECT_EQ(screen->GetType(), Type(901));
    EXPECT_EQ(g_calls["entry0"], 2) << "both started";
    m->ReleaseUiScreenObject();
    EXPECT_EQ(m->GetUiScreenObject(), nullptr);
}

TEST_F(Objects, ScriptScopesLeaveTheirSharedSetWhenDestroyed) {
    auto* first = new qel::ScriptScope(3, 0);
    first->AddRef();
    qel::ScriptScopeSet* set = first->GetSet();
    // Passing the first scope's set makes both scopes record their keys, 3 and 5, in the same one.
    auto* second = new qel::ScriptScope(5, 1, set);
    second->AddRef();
    EXPECT_EQ(set->keys, (std::unordered_set<uint16_t>{3, 5}));
    // The test takes its own reference so that the set outlives both scopes and can still be read
    // after the last one is gone.
    set->AddRef();
    // Drops the last reference to the scope. Its destruction takes out key 3 and leaves the other
    // scope's 5.
    first->Release();
    EXPECT_EQ(set->keys, (std::unordered_set<uint16_t>{5}));
    second->Release();
    EXPECT_TRUE(set->keys.empty());
    EXPECT_EQ(set->GetRefCount(), 1) << "the scopes let go of the set";
    set->Release();
}

using ObjectsDeath = Objects;

TEST_F(ObjectsDeath, NestedManagerUpdateIsFatal) {
    // The statement runs in a child process, so the exit with code 3 does not end the test run.
    // The outer Update holds the lock once, hence the count of 1 in the message.
    EXPECT_EXIT(
        {
            auto* t = new Thread(3);
            t->m_reenter = true;
            GetScriptManager()->AddThread(t);
            GetScriptManager()->Update(0.1f);
        },
        ::testing::ExitedWithCode(3), "Re-entrant call to ScriptManager::Update!  Lock count is 1.");
}

// Rows a library adds for a class come back for that class alone, in the order
// they were added, and a source added again is kept once.
const qel::NativeRowList& FirstRows() {
    // Static, because the function returns a reference that must stay valid after the call.
    static const qel::NativeRowList rows = {{1, 11}};
    return rows;
}
const qel::NativeRowList& SecondRows() {
    static const qel::NativeRowList rows = {{2, 22}};
    return rows;
}

// Added rows are kept beyond the call, so the class names used here belong to this test alone. A
// source is recognised by its function pointer, which is why the second &FirstRows adds nothing.
TEST(NativeRows, AddedRowsAreKeptOncePerClassInTheirOrder) {
    qel::AddNativeRows("NsTestRowsA", &FirstRows);
    qel::AddNativeRows("NsTestRowsA", &SecondRows);
    qel::AddNativeRows("NsTestRowsA", &FirstRows);
    qel::AddNativeRows("NsTestRowsB", &SecondRows);
    EXPECT_EQ(qel::AddedNativeRows("NsTestRowsA"), (std::vector<qel::NativeRowSource>{&FirstRows, &SecondRows}));
    EXPECT_EQ(qel::AddedNativeRows("NsTestRowsB"), (std::vector<qel::NativeRowSource>{&SecondRows}));
    // A class nobody added rows for gives an empty list.
    EXPECT_TRUE(qel::AddedNativeRows("NsTestRowsC").empty());
}

}  // namespace
}  // namespace scripttest
