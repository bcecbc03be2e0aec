// Scripts and input: the action value's natives follow a player's action
// record, input values held by game-base objects register with the input
// manager, and each new press of actions 1-146 reaches their owners once, in
// registration order.
#include "script/script_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "support/fake_input_device.h"
#include "core/memory/allocator.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_object.h"
#include "script_fixture.h"
#include "support/binding_table_fixture.h"
#include "support/input_controllers.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

// Drives the script side of player input against made-up types. The fixture loads two 4-byte value
// types, a game-base class, an owner class derived from it and a plain class outside it, then
// binds the owner's event 16 to a native that appends to a shared list. Tests either call a value
// type's natives directly by row, or start objects and let the input manager dispatch, then
// compare that list. Types must be loaded and the game class set before an object starts, and
// objects must stop before the input manager is released.
constexpr uint32_t kGameId = 3100, kActionId = 3101, kInputId = 3102, kOwnerId = 3110, kPlainId = 3111;
constexpr const char* kGamePath = "game/script/game/game";
// Byte offset of the input value in both the owner and the plain class. It is 4-byte aligned and
// fills the second half of their 8 data bytes.
constexpr uint32_t kInputAt = 4;

// Builds a 4-byte value type whose native rows share one signature: int parameters at frame
// offsets 4 and 8, frame size 12, bool result. Tests reach the natives by row number, so `natives`
// has to cover the highest row called: 5 gives rows 0 to 4.
ScriptTypeBuilder ValueType(uint32_t id, uint16_t scriptId, const char* name, uint32_t natives) {
    ScriptTypeBuilder b(id, 2, scriptId);
    b.Name(name).PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    for (uint32_t r = 0; r < natives; ++r) b.Function(NativeRow({qel::kKindInt, qel::kKindInt}, qel::kKindBool));
    return b;
}

// What owners heard: (owner, action, player), in order.
std::vector<std::tuple<ScriptObject*, uint32_t, int32_t>> g_heard;

// Argument 0 refers to the action value and is read through, while argument 1 is the player index
// itself. A null reference is recorded as 0xFFFFFFFF, so a bad call shows up in the comparison
// instead of crashing here.
void OnInputAction(ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    const auto* action = qel::ArgRef<const uint32_t>(argc, args, 0);
    g_heard.emplace_back(self, action != nullptr ? *action : 0xFFFFFFFFu, qel::ArgI(argc, args, 1));
}

// Adds the input manager and the five test types to the script world, and keeps started objects
// rooted until teardown.
class ScriptInput : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        g_heard.clear();
        qel::CreateScriptInputManager();
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath(kGamePath).States({0, 1});
        // Gives the base class slots 0 to 16, one native row each, so that the owner has a slot 16
        // to override.
        for (uint32_t row = 0; row <= 16; ++row) {
            ScriptFunctionSpec f = NativeRow({qel::kKindInt, qel::kKindInt});
            f.slot = static_cast<uint16_t>(row);
            game.Function(f);
        }
        // A game-base class holding an input value; its event 16 is a native
        // that records what it heard.
        ScriptTypeBuilder owner(kOwnerId, 7, 1);
        owner.Name("owner").PackagePath("test/script/test/test").Base(kGameId).Dependency(kGameId);
        owner.Dependency(kInputId).States({0, 1}).DataSize(8);
        owner.Member(ScriptMember{ScriptSpec::Native(kInputId), kInputAt, {}});
        owner.NativeMember(kInputId, kInputAt);
        ScriptFunctionSpec handler = NativeRow({qel::kKindInt, qel::kKindInt});
        handler.slot = 16;
        // The handler is the first function added to the owner, so its row is 0. The binding after
        // the load relies on that index.
        const int32_t row = static_cast<int32_t>(owner.Function(handler));
        owner.Slot(16, {row, row});
        // The same member in a class that is not a game base.
        ScriptTypeBuilder plain(kPlainId, 7, 2);
        plain.Name("plain").PackagePath("test/script/test/test").Dependency(kInputId).States({0}).DataSize(8);
        plain.Member(ScriptMember{ScriptSpec::Native(kInputId), kInputAt, {}});
        plain.NativeMember(kInputId, kInputAt);
        // All five types travel in one file. Load starts every section before it applies fix-ups,
        // so the owner's references to the base and the input type resolve whatever the list
        // order.
        Load({Build(ValueType(kActionId, 50, "inputaction", 5)), Build(ValueType(kInputId, 51, "input", 2)),
              Build(game), Build(owner), Build(plain)});
        // A native row without a registered function loads as 0, so the handler can be bound only
        // once the image is in place.
        Type(kOwnerId)->GetImage()->functions.Get()[0].nativeFunction = qel::RegisterNativeFunction(OnInputAction);
        GetScriptManager()->SetGameClasses(0, kGameId);
    }
    // Objects are stopped while still rooted, and the roots are cleared before the base teardown
    // so that its collection can free them. The input manager goes last because input values
    // destroyed by that collection still unregister with it.
    void TearDown() override {
        for (qel::GCRoot& r : m_roots)
            if (ScriptObject* o = r.Get<ScriptObject>()) o->StopObject();
        m_roots.clear();
        ScriptWorld::TearDown();
        qel::ReleaseScriptInputManager();
    }
    // Looks up the package and script ids behind a runtime id, then creates the object. It is
    // rooted before StartObject, so a collection during the start can't free it. Roots stay in
    // start order.
    ScriptObject* Start(uint32_t id) {
        qel::ScriptType* t = Type(id);
        ScriptObject* o = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
        m_roots.emplace_back(o);
        o->StartObject();
        return o;
    }
    static void* InputOf(ScriptObject* o) { return o->GetData() + kInputAt; }
    // Calls native `row` of a value type with the value as self.
    static bool Call(uint32_t typeId, uint32_t row, void* self, std::vector<uint32_t> args) {
        // The image row holds a registration id rather than a pointer, so the callable is looked
        // up from it.
        const auto f = qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.immediate, nullptr) << row;
        // The result is passed as a 32-bit arena reference, so it needs arena memory and not a
        // stack variable. It is filled with 0xEE first: a native that writes nothing leaves 238,
        // which fails the check for 0 or 1.
        auto* result = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        *result = 0xEE;
        // A value type's native gets the address of the value as self, hence the cast, although no
        // script object lies there.
        f.immediate(static_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(result));
        const bool answer = *result == 1;
        EXPECT_TRUE(*result <= 1) << "row " << row << " wrote no bool";
        qel::GetDefaultAllocator()->Free(result);
        return answer;
    }
    // Keeps each started object alive across collections. A test that drops one by pop_back must
    // have started it last.
    std::vector<qel::GCRoot> m_roots;
};

TEST_F(ScriptInput, ActionNativesFollowAPlayersRecordFrameByFrame) {
    datagen::BindingTableSpec spec;
    datagen::AddBinding(spec, 5, 0, {datagen::ButtonCondition(0)});
    datagen::AddBinding(spec, 6, 0, {datagen::ButtonCondition(1, 0, 0, 200)});
    testsupport::ArenaBindingTable table(spec);
    testsupport::FakeInputDevice pad;
    testsupport::ScopedInputControllers controllers(table.Get(), &pad);
    INPUT_ClearAllControllers();
    // Arena memory again, as two of these words are passed to natives by arena offset. Words 0 and
    // 2 both hold action 5 at different addresses, so the equality check can't pass by comparing
    // addresses.
    auto* values = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(12, qel::kMemTagMisc));
    values[0] = 5;
    values[1] = 6;
    values[2] = 5;
    uint32_t ms = 1000;
    // One frame moves the clock on by 33 ms and then updates the controllers, so the first runs at
    // 1033 and the fifth at 1165.
    auto frame = [&] {
        testsupport::ClockAt(ms += 33);
        INPUT_UpdateAllControllers();
    };
    // Native 2 (pressed) answers in one frame per press, native 4 (held) in
    // that frame and every following one until the release.
    std::vector<std::pair<bool, bool>> seen;
    pad.Button(0, 1.0f);
    for (int i = 0; i < 4; ++i) {
        frame();
        seen.emplace_back(Call(kActionId, 2, &values[0], {0}), Call(kActionId, 4, &values[0], {0}));
    }
    pad.Button(0, 0.0f);
    frame();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, true}, {false, true}}));
    EXPECT_FALSE(Call(kActionId, 4, &values[0], {0}));
    EXPECT_TRUE(Call(kActionId, 3, &values[0], {0})) << "released this frame";
    // Player arguments count from 0, so 1 is the second player. An index with no controller, such
    // as 7, answers false.
    EXPECT_FALSE(Call(kActionId, 2, &values[0], {1})) << "player 2 pressed nothing";
    EXPECT_FALSE(Call(kActionId, 2, &values[0], {7})) << "no such player";

    // Button 1 is down for a single 33 ms frame, and native 1 answers in the frame that sees the
    // release.
    pad.Button(1, 1.0f);
    frame();
    pad.Button(1, 0.0f);
    frame();
    EXPECT_TRUE(Call(kActionId, 1, &values[1], {0})) << "tapped";
    EXPECT_TRUE(Call(kActionId, 0, &values[0], {qel::ArenaOffsetOf(&values[2])})) << "the same action";
    EXPECT_FALSE(Call(kActionId, 0, &values[0], {qel::ArenaOffsetOf(&values[1])}));
    values[0] = 0x12345;  // no such action: nothing to read
    EXPECT_FALSE(Call(kActionId, 4, &values[0], {0}));
    qel::GetDefaultAllocator()->Free(values);
    // The test clock is shared state, so it is put back before the next test runs.
    testsupport::ClockAt(0);
    qel::ClearTestClock();
}

TEST_F(ScriptInput, InputValuesTellTheirObjectsAndHeldActions) {
    ScriptObject* a = Start(kOwnerId);
    ScriptObject* b = Start(kOwnerId);
    testsupport::ScopedInputControllers controllers;
    INPUT_ClearAllControllers();
    // Sets the state record directly, with no pad or binding table: action 9 is held by player
    // index 1 and by nobody else.
    controllers.Action(1, 9).state = kActionDown;
    auto* action = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *action = 9;
    EXPECT_TRUE(Call(kInputId, 1, InputOf(a), {qel::ArenaOffsetOf(action), 1}));
    EXPECT_FALSE(Call(kInputId, 1, InputOf(a), {qel::ArenaOffsetOf(action), 0}));
    // Both owners hold an input value at the same offset, so only the object behind the value can
    // tell these two calls apart.
    EXPECT_TRUE(Call(kInputId, 0, InputOf(a), {qel::ArenaOffsetOf(InputOf(a))}));
    EXPECT_FALSE(Call(kInputId, 0, InputOf(a), {qel::ArenaOffsetOf(InputOf(b))}));
    qel::GetDefaultAllocator()->Free(action);
}

TEST_F(ScriptInput, EachNewPressReachesTheRegisteredOwnersOnceInRegistrationOrder) {
    qel::ScriptInputManager* manager = qel::GetScriptInputManager();
    ScriptObject* a = Start(kOwnerId);
    ScriptObject* b = Start(kOwnerId);
    ScriptObject* plain = Start(kPlainId);
    ScriptObject* gone = Start(kOwnerId);
    EXPECT_EQ(manager->values, (std::vector<void*>{InputOf(a), InputOf(b), InputOf(gone)}))
        << "only game-base objects register, in order";
    EXPECT_FALSE(manager->IsRegistered(InputOf(plain)));
    // Stopping, unrooting and collecting destroys the fourth object together with its input value.
    // The expected calls below name only the first two owners.
    gone->StopObject();
    m_roots.pop_back();
    qel::GetGarbageCollector()->CollectUntilStable();

    testsupport::ScopedInputControllers controllers;
    INPUT_ClearAllControllers();
    // Actions 5 and 146 lie in the dispatched range, while 0 and 147 sit just outside it. Two
    // actions heard by two owners make four calls; letting the other two through would make eight.
    controllers.Action(0, 5).state = kActionPressed | kActionDown;
    controllers.Action(0, 147).state = kActionPressed | kActionDown;
    controllers.Action(0, 0).state = kActionPressed | kActionDown;
    controllers.Action(1, 146).state = kActionPressed | kActionDown;
    manager->DispatchActions();
    using Heard = std::vector<std::tuple<ScriptObject*, uint32_t, int32_t>>;
    EXPECT_EQ(g_heard, (Heard{{a, 5, 0}, {b, 5, 0}, {a, 146, 1}, {b, 146, 1}}));

    // Held on: no new press, nothing more.
    g_heard.clear();
    // Down without the pressed bit is a held action, which must not be reported again.
    controllers.Action(0, 5).state = kActionDown;
    controllers.Action(1, 146).state = kActionDown;
    manager->DispatchActions();
    EXPECT_TRUE(g_heard.empty());

    // The switch is per player and is read at dispatch, so even a state with the pressed bit set
    // is held back.
    manager->dispatch[0] = false;
    controllers.Action(0, 5).state = kActionPressed;
    manager->DispatchActions();
    EXPECT_TRUE(g_heard.empty()) << "player 1's dispatch is off";
    manager->dispatch[0] = true;
}

// Covers two ways a value can be unregistered when destroyed: it was never started, or it was
// started as a function local.
TEST_F(ScriptInput, DestroyingAnUnregisteredValueSaysSoAndChangesNothing) {
    qel::ScriptInputManager* manager = qel::GetScriptInputManager();
    ScriptObject* a = Start(kOwnerId);
    qel::NtInput_ScriptType type(kGamePath, "input");
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    type.ConstructValue(block, nullptr);
    type.ConstructValue(block + 4, nullptr);
    // Passing a function entry marks the value as a local, so it stays out of the manager's list
    // although its object is a game-base one.
    type.StartMember(block + 4, a, reinterpret_cast<qel::ScriptFunctionEntry*>(block));  // a function local
    // Drops the lines logged by loading and starting, since the log is compared whole below.
    CapturedLog().clear();
    type.DestructValue(block);
    type.DestructValue(block + 4);
    const std::string said =
        "ScriptLog: An attempt was made to Unregister() an NtInput instance that was not referred to by "
        "ScriptInputManager\n";
    EXPECT_EQ(CapturedLog(), (std::vector<std::string>{said, said}));
    EXPECT_EQ(manager->values, (std::vector<void*>{InputOf(a)}));
    qel::GetDefaultAllocator()->Free(block);
}

}  // namespace
}  // namespace scripttest
