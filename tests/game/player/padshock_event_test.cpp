// A padshock value held by a game-base script object: when its effect ends
// the owner hears event 11 once, with a value naming the same rumble.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "datagen/padshock_writer.h"
#include "game/player/padshock_script.h"
#include "game/player/player_manager.h"
#include "input/padshock.h"
#include "core/memory/allocator.h"
#include "script/native_args.h"
#include "script/script_fixture.h"
#include "script/script_object.h"
#include "support/test_players.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

// Runs a rumble effect from a script object's own padshock value and checks what the owner hears
// when it ends. The fixture builds three script types: the value type, a game base with event
// slots 0 to 11, and an owner derived from that base which holds one value and handles slot 11.
// The test starts an owner, plays the value through its native rows, steps the rumble record past
// the effect's end, then lets the script manager's update deliver the event. The handler records
// what it hears in a global list, which set-up empties for each test.
constexpr uint32_t kGameId = 3200, kPadshockId = 3201, kOwnerId = 3210;
constexpr const char* kGamePath = "game/script/game/game";
constexpr uint32_t kValueAt = 4;

// What owners heard: (owner, the rumble the event's value names).
std::vector<std::pair<ScriptObject*, NtPadshockInst*>> g_heard;

// Keeps the bare instance pointer without taking a reference, so recording an event cannot disturb
// the reference count the test checks at the end. A missing argument is recorded as a null rumble
// rather than dereferenced.
void OnPadshockFinished(ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    const auto* value = qel::ArgRef<const NtPadshock>(argc, args, 0);
    g_heard.emplace_back(self, value != nullptr ? value->inst.Get() : nullptr);
}

class PadshockEvent : public ScriptWorld {
protected:
    void SetUp() override {
        PLAYER_RegisterPadshockClass();
        ScriptWorld::SetUp();
        g_heard.clear();
        ScriptTypeBuilder value(kPadshockId, 2, 60);
        value.Name("padshock").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
        // The position of a row is the number that Call takes, so these twelve must stay in the
        // order of the native class: the test uses 0, 1, 6 and 7.
        for (uint32_t r = 0; r < 12; ++r) value.Function(NativeRow({qel::kKindInt}, qel::kKindBool));
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath(kGamePath).States({0, 1});
        for (uint32_t row = 0; row <= 11; ++row) {
            ScriptFunctionSpec f = NativeRow({qel::kKindInt});
            f.slot = static_cast<uint16_t>(row);
            game.Function(f);
        }
        ScriptTypeBuilder owner(kOwnerId, 7, 1);
        owner.Name("owner").PackagePath("test/script/test/test").Base(kGameId).Dependency(kGameId);
        owner.Dependency(kPadshockId).States({0, 1}).DataSize(8);
        // The value takes 4 bytes from offset 4, which fills the owner's 8 bytes of data exactly;
        // a larger value type would need a larger DataSize.
        owner.Member(ScriptMember{ScriptSpec::Native(kPadshockId), kValueAt, {}});
        owner.NativeMember(kPadshockId, kValueAt);
        ScriptFunctionSpec handler = NativeRow({qel::kKindInt});
        handler.slot = 11;
        const int32_t row = static_cast<int32_t>(owner.Function(handler));
        // The slot names the handler's row twice, once for each of the owner's states 0 and 1, so
        // the event is handled in both.
        owner.Slot(11, {row, row});
        Load({Build(value), Build(game), Build(owner)});
        // Row 0 is the handler, the one function the owner type adds. It can be patched only after
        // Load, since the image does not exist before.
        Type(kOwnerId)->GetImage()->functions.Get()[0].nativeFunction =
            qel::RegisterNativeFunction(OnPadshockFinished);
        GetScriptManager()->SetGameClasses(0, kGameId);

        PlayerManager::Destroy();
        test_players::SetPlayers(1);
        PlayerManager::GetPlayer(0)->m_inputSlot = 0;
        const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
        ASSERT_TRUE(padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &library.effects, nullptr));
        before = gDefaultPadshockLibrary;
        gDefaultPadshockLibrary = &library;
    }
    void TearDown() override {
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        // The library is a member of the fixture, so the global must stop pointing at it before
        // the fixture is destroyed.
        gDefaultPadshockLibrary = before;
        PlayerManager::Destroy();
        // Objects are stopped and their roots dropped while the script world still exists; the
        // base TearDown comes last for that reason.
        for (qel::GCRoot& r : m_roots)
            if (ScriptObject* o = r.Get<ScriptObject>()) o->StopObject();
        m_roots.clear();
        ScriptWorld::TearDown();
    }
    ScriptObject* Start(uint32_t id) {
        qel::ScriptType* t = Type(id);
        ScriptObject* o = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
        // The object is rooted before it starts, so a collection during its start code cannot take
        // it.
        m_roots.emplace_back(o);
        o->StartObject();
        return o;
    }
    // Calls native `row` of the padshock type with the value as self; the bool
    // it wrote.
    static bool Call(uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        const auto f = qel::GetNativeFunction(Type(kPadshockId)->GetImage()->functions.Get()[row].nativeFunction);
        // A non-fatal check with an early return, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_NE(f.immediate, nullptr) << row;
        if (f.immediate == nullptr) return false;
        // The native gets its result address as a 32-bit reference, so the byte comes from the
        // engine's allocator and not from the stack. It is cleared first: a native that writes
        // nothing reads as false.
        auto* result = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        *result = 0;
        f.immediate(static_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(result));
        const bool answer = *result == 1;
        qel::GetDefaultAllocator()->Free(result);
        return answer;
    }
    std::vector<qel::GCRoot> m_roots;
    PadshockLibrary library;
    PadshockLibrary* before = nullptr;
};

TEST_F(PadshockEvent, TheOwnerHearsTheEndOnce) {
    ScriptObject* owner = Start(kOwnerId);
    auto* value = reinterpret_cast<NtPadshock*>(owner->GetData() + kValueAt);
    NtPadshockInst* inst = value->inst.Get();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name, "");
    EXPECT_EQ(inst->rate, 1.0f);
    inst->name = "Hit";
    Call(1, value);  // play
    ASSERT_TRUE(inst->playing);
    EXPECT_TRUE(Call(6, value));   // active
    EXPECT_FALSE(Call(7, value));  // not looping
    EXPECT_TRUE(Call(0, value, {qel::ArenaOffsetOf(value)}));
    GetScriptManager()->Update(0.0f);
    EXPECT_TRUE(g_heard.empty());
    // Fifteen steps of 1/30 s make 0.5 s, past the 0.4 s that "Hit" lasts at rate 1.
    for (int i = 0; i < 15; ++i) PadshockUpdateRecord(gRumble[0], 1.0f / 30.0f);
    EXPECT_FALSE(PadshockIsActive(inst->handle));
    EXPECT_FALSE(Call(6, value));
    GetScriptManager()->Update(0.0f);
    // The second update shows that the end is reported once: the list must still hold a single
    // entry.
    GetScriptManager()->Update(0.0f);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].first, owner);
    EXPECT_EQ(g_heard[0].second, inst);
    EXPECT_FALSE(inst->playing);
    EXPECT_EQ(inst->refs, 1);  // the event's value gave its reference back
}

}  // namespace
}  // namespace scripttest
