// Script clocks and the game-base natives: firing on time, once or
// repeatedly, their states through script and game pauses, an owner that is
// gone; byte variables, time-scale requests, colour channels and the enemy AI
// switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/instance_proximity_list.h"
#include "ai/enemy_services.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/game_world_natives.h"
#include "game/player/player_manager.h"
#include "game/player/time_scales.h"
#include "instance/record/instance_pool.h"
#include "render/layer/screen_colour.h"
#include "script/core_base.h"
#include "script/script_clock.h"
#include "script/script_object.h"
#include "script_fixture.h"
#include "support/enemy_object.h"
#include "support/test_players.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::NtClock;
using qel::NtClockInst;
using qel::ScriptObject;

constexpr uint32_t kCoreId = 2200, kClockId = 2201, kGameId = 2202, kOwnerId = 2203;

// Assembles a body into a function with a 16-byte frame and room for four stack entries. A body
// that does not assemble is reported as a test failure, but the function is still returned.
ScriptFunctionSpec ScriptRow(const std::string& body) {
    ScriptFunctionSpec f;
    f.frameSize = 16;
    f.stackDepth = 4;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// Native arguments travel as 32-bit words, so a float is passed by its bits: 1.0f becomes
// 0x3F800000, not the integer 1.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Builds a small set of script types whose function rows line up with the native tables, then lets
// tests call those natives directly by type and row. A row number is therefore part of each test's
// meaning, and moving a row changes which native runs.
class Clocks : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        // Rows 25 and 26 are script functions with an empty body; the rest are native. Each row
        // takes the slot of the same number, and slot 26 is the one the owner overrides below.
        for (uint32_t row = 0; row < 27; ++row) {
            ScriptFunctionSpec f = row >= 25 ? ScriptRow("ret") : NativeRow({});
            if (row == 26) f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
            f.slot = static_cast<uint16_t>(row);
            core.Function(f);
        }
        core.Slot(25, {25}).Slot(26, {26});
        ScriptTypeBuilder clock(kClockId, 1, 2);
        clock.Name("clock").PackagePath("game/script/core/core").ValueType().States({0}).DataSize(4);
        // All twelve rows share one signature, whatever the native behind them takes. Call goes
        // straight to the native and passes its own argument list.
        for (uint32_t row = 0; row < 12; ++row) clock.Function(NativeRow({qel::kKindFloat}, qel::kKindFloat));
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath("game/script/game/game").Base(kCoreId).Dependency(kCoreId);
        game.States({0}).DataSize(4);
        // Rows 0 to 7 and 23 to 46 are native, rows 8 to 22 are empty script functions. The row
        // numbers used in the tests below fall in the native ranges.
        for (uint32_t row = 0; row < 47; ++row)
            if (row < 8 || row > 22) game.Function(NativeRow({qel::kKindInt, qel::kKindInt, qel::kKindInt}));
            else game.Function(ScriptRow("ret"));
        // The owner: the count of event 26 at 4, a clock at 8 (period 1,
        // repeating, stopped) and a one-shot clock of period 2 at 12.
        ScriptTypeBuilder owner(kOwnerId, 7, 1);
        owner.Name("clockowner").PackagePath("test/script/test/test").Base(kCoreId);
        // The 16 bytes are four words: the first belongs to the base, then come the count at 4 and
        // one word for each clock at 8 and 12. A clock member is just a reference to its instance,
        // which is why four bytes suffice.
        owner.Dependency(kCoreId).Dependency(kClockId).States({0}).DataSize(16);
        owner.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        owner.Member(ScriptMember{ScriptSpec::Native(kClockId), 8,
                                  ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Float(1.0f),
                                                         ScriptInitial::Word(1)})});
        owner.NativeMember(kClockId, 8);
        owner.Member(ScriptMember{ScriptSpec::Native(kClockId), 12,
                                  ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Float(2.0f),
                                                         ScriptInitial::Word(0)})});
        owner.NativeMember(kClockId, 12);
        // Adds one to the word at offset 4, the one Fired reads. The address, the old value and
        // the 1 lie on the stack together, three of the four entries allowed.
        ScriptFunctionSpec fired = ScriptRow("lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\nret");
        fired.params = {ScriptMember{ScriptSpec::Native(kClockId), 4, {}}};
        fired.slot = 26;
        const uint32_t row = owner.Function(fired);
        // Puts this function in slot 26 in place of the empty one of the base, so a firing clock
        // reaches the counter.
        owner.Slot(26, {static_cast<int32_t>(row)});
        // The types go in with those they depend on ahead of them: the core and clock types before
        // the game type and the owner.
        Load({Build(core), Build(clock), Build(game), Build(owner)});
    }
    void TearDown() override {
        // The root has to let go of the owner while the script world still exists. Releasing it
        // again after a test has done so is harmless.
        m_owner.Release();
        qel::SetScreenKeepRunningQuery(nullptr);
        ScriptWorld::TearDown();
    }
    // The object is rooted before it is started, so a collection cannot take it in between. If the
    // type is not loaded or creation fails, the failure is recorded and null returned, which is
    // why tests check the pointer.
    ScriptObject* MakeOwner() {
        qel::ScriptType* t = Type(kOwnerId);
        ScriptObject* o = t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
        EXPECT_NE(o, nullptr);
        if (!o) return nullptr;
        m_owner.Assign(o);
        o->StartObject();
        return o;
    }
    static void Call(uint32_t type, uint32_t row, void* self, std::vector<uint32_t> args = {}, void* result = nullptr) {
        // The row in the type's image carries the number of its native, and that number leads to
        // the function. A row that names no native stops the call here.
        const auto f =
            qel::GetNativeFunction(Type(type)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << type << "/" << row;
        // Results go through an arena slot, as script frames are in the arena.
        auto* slot = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        std::memset(slot, 0, 16);
        // The caller's value goes in before the call and comes back afterwards. A native that
        // writes no result therefore leaves it unchanged, which the test of Equals with a null
        // argument relies on.
        if (result) std::memcpy(slot, result, 4);
        f.immediate(static_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(result ? slot : nullptr));
        if (result) std::memcpy(result, slot, 4);
        qel::GetDefaultAllocator()->Free(slot);
    }
    static int32_t Fired(ScriptObject* o) {
        int32_t v;
        std::memcpy(&v, o->GetData() + 4, 4);
        return v;
    }
    // Offset 8 is the repeating clock and 12 the one-shot. The result is the shared instance
    // behind the member, not the member itself.
    static NtClockInst* Clock(ScriptObject* o, uint32_t at = 8) {
        return reinterpret_cast<NtClock*>(o->GetData() + at)->instance.Get();
    }
    static void Update(float dt) { GetScriptManager()->Update(dt); }
    qel::GCRoot m_owner;
};

TEST_F(Clocks, RepeatingClockFiresOncePerUpdateAndKeepsTheRest) {
    ScriptObject* o = MakeOwner();
    ASSERT_NE(o, nullptr);
    void* clock = o->GetData() + 8;
    Update(5.0f);
    EXPECT_EQ(Fired(o), 0) << "stopped clocks do not count";
    Call(kClockId, 0, clock);  // Start
    // With period 1, an update of 2.5 could cover two firings, but one update fires once and takes
    // off one period: 2.5 - 1 = 1.5 is kept. The update of 0 then fires from what was kept and
    // leaves 0.5.
    Update(2.5f);
    EXPECT_EQ(Fired(o), 1);
    EXPECT_FLOAT_EQ(Clock(o)->m_elapsed, 1.5f);
    Update(0.0f);
    EXPECT_EQ(Fired(o), 2) << "the kept time fires on the next update";
    EXPECT_FLOAT_EQ(Clock(o)->m_elapsed, 0.5f);

    // Period 0: every running update fires.
    Call(kClockId, 9, clock, {F(0.0f)});
    // Three updates with period 0 fire three times, bringing the count from 2 to 5.
    for (int i = 0; i < 3; ++i) Update(0.016f);
    EXPECT_EQ(Fired(o), 5);
}

TEST_F(Clocks, OneShotFiresOnceUntilStartedOrGivenAPeriodAgain) {
    ScriptObject* o = MakeOwner();
    ASSERT_NE(o, nullptr);
    void* shot = o->GetData() + 12;
    Call(kClockId, 0, shot);
    // Reaching the period exactly is enough to fire. The later 5 seconds are still added, giving
    // 7, but do not fire the clock again; unlike a repeating clock it has no period taken off.
    Update(2.0f);
    Update(5.0f);
    EXPECT_EQ(Fired(o), 1);
    EXPECT_EQ(Clock(o, 12)->m_fired, 1);
    EXPECT_EQ(Clock(o, 12)->m_state, NtClockInst::kRunning) << "a fired one-shot keeps running";
    Call(kClockId, 0, shot);  // Start on a running clock: nothing changes
    EXPECT_EQ(Clock(o, 12)->m_fired, 1);
    EXPECT_FLOAT_EQ(Clock(o, 12)->m_elapsed, 7.0f);
    Call(kClockId, 9, shot, {F(10.0f)});  // SetPeriod: fires again once reached
    // The new period leaves the elapsed time alone. From 7 the clock comes to 9, short of 10, and
    // the next second brings it to 10, where it fires a second time.
    Update(2.0f);
    EXPECT_EQ(Fired(o), 1);
    Update(1.0f);
    EXPECT_EQ(Fired(o), 2);
    float period = 0.0f, elapsed = 0.0f;
    Call(kClockId, 6, shot, {}, &period);
    Call(kClockId, 5, shot, {}, &elapsed);
    EXPECT_EQ(period, 10.0f);
    EXPECT_EQ(elapsed, 10.0f);
}

TEST_F(Clocks, ScriptPauseThenGamePauseAndResumeLeavesItRunning) {
    ScriptObject* o = MakeOwner();
    ASSERT_NE(o, nullptr);
    void* clock = o->GetData() + 8;
    void* other = o->GetData() + 12;
    Call(kClockId, 0, clock);
    Call(kClockId, 2, clock);  // the script pauses it
    EXPECT_EQ(Clock(o)->m_state, NtClockInst::kPaused);
    // The clock is already paused by the script when the game pauses. The resume does not tell the
    // two pauses apart, so the clock runs afterwards.
    GetScriptManager()->PauseThreads();
    GetScriptManager()->ResumeThreads();
    uint32_t running = 0;
    Call(kClockId, 4, clock, {}, &running);
    EXPECT_EQ(running, 1);
    Call(kClockId, 1, other);  // stopped stays stopped
    // This time the clock is running, so the pause is the game's alone. The stopped one-shot must
    // come through both pauses without being started by a resume.
    GetScriptManager()->PauseThreads();
    EXPECT_EQ(Clock(o)->m_state, NtClockInst::kPaused);
    GetScriptManager()->ResumeThreads();
    EXPECT_EQ(Clock(o, 12)->m_state, NtClockInst::kStopped);
}

TEST_F(Clocks, ThreadsAreNotAddedTwiceAndFollowTheirInstance) {
    const size_t before = GetScriptManager()->GetThreadCount();
    ScriptObject* o = MakeOwner();
    ASSERT_NE(o, nullptr);
    // Starting the owner adds one thread for each of its two clocks.
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), before + 2);
    Call(kClockId, 11, o->GetData() + 8);  // RestartThread
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), before + 2);
    // Equals: the same instance only; a null argument writes nothing.
    qel::NativeScriptType* type = Type(kClockId)->GetNativeType();
    // The argument of Equals is an arena offset, so the clock to compare with has to live in the
    // arena; a local variable could not be named this way.
    auto* shared = static_cast<NtClock*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    new (shared) NtClock{};
    type->CopyValue(shared, o->GetData() + 8);
    // 7 is neither of the two answers, so it shows whether the native wrote a result at all.
    uint32_t same = 7;
    Call(kClockId, 10, o->GetData() + 8, {qel::ArenaOffsetOf(shared)}, &same);
    EXPECT_EQ(same, 1);
    Call(kClockId, 10, o->GetData() + 12, {qel::ArenaOffsetOf(shared)}, &same);
    EXPECT_EQ(same, 0);
    same = 7;
    Call(kClockId, 10, o->GetData() + 8, {0u}, &same);
    EXPECT_EQ(same, 7);
    // Freeing the block returns only its memory; the reference it holds must be given up first.
    type->DestructValue(shared);
    qel::GetDefaultAllocator()->Free(shared);
}

TEST_F(Clocks, OwnerThatWasCollectedHearsNothingButTheClockFires) {
    ScriptObject* o = MakeOwner();
    ASSERT_NE(o, nullptr);
    // A second value keeps the instance after its owner goes.
    qel::NativeScriptType* type = Type(kClockId)->GetNativeType();
    auto* kept = static_cast<NtClock*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    new (kept) NtClock{};
    type->CopyValue(kept, o->GetData() + 12);
    // Started through the copy, which shares its instance with the owner's member at 12. The
    // instance therefore outlives the owner, and o must not be used after the collection below.
    Call(kClockId, 0, kept);
    m_owner.Release();
    qel::GetGarbageCollector()->CollectUntilStable();
    // Three seconds pass the period of 2, so the clock records its firing although no owner is
    // left to be told.
    Update(3.0f);
    EXPECT_EQ(kept->instance.Get()->m_fired, 1);
    type->DestructValue(kept);
    qel::GetDefaultAllocator()->Free(kept);
    // The last value is gone by now; one more update checks that the manager copes with a clock
    // whose holders have all disappeared.
    Update(0.0f);
}

// --- game-base natives ---------------------------------------------------------

class GameBaseNatives : public Clocks {
protected:
    void SetUp() override {
        // The natives are registered before the base set-up loads the types whose rows refer to
        // them.
        PLAYER_RegisterGameBaseNatives();
        Clocks::SetUp();
    }
    // Byte variables, time scales, screen colour, the enemy flag and the players are global and
    // would carry over into the next test, so they are put back before the script world goes.
    void TearDown() override {
        ClearGlobalByteVars();
        TIME_ResetScales();
        RENDER_ResetScreenColour();
        gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
        PlayerManager::Destroy();
        Clocks::TearDown();
    }
};

TEST_F(GameBaseNatives, ByteVariablesWrapAndRefuseIndicesOutsideTheTable) {
    ScriptObject* o = MakeOwner();
    int32_t value = -1;
    // The variables are single bytes: 250 + 10 = 260 wraps to 4, and 4 - 6 = -2 wraps to 254.
    Call(kGameId, 5, o, {5, 250});
    Call(kGameId, 6, o, {5, 10});
    Call(kGameId, 4, o, {5}, &value);
    EXPECT_EQ(value, 4);
    Call(kGameId, 7, o, {5, 6});
    Call(kGameId, 4, o, {5}, &value);
    EXPECT_EQ(value, 254);
    Call(kGameId, 5, o, {7, 0x1FF});
    EXPECT_EQ(GetGlobalByteVar(7), 0xFF) << "the low byte";
    // 256 is the first index past the table and 0xFFFFFFFF is -1 as a signed index. Reading them
    // must actively write 0, as value still holds 254 from above.
    for (uint32_t bad : {256u, 0xFFFFFFFFu}) {
        Call(kGameId, 5, o, {bad, 9});
        Call(kGameId, 4, o, {bad}, &value);
        EXPECT_EQ(value, 0) << bad;
    }
}

TEST_F(GameBaseNatives, TimeScaleRequestsGoToThePlayerElseRampTheScaleTheyName) {
    ScriptObject* o = MakeOwner();
    gGT.gameTimeMs = 5000;
    // The duration is given in seconds and stored in milliseconds, so 2.0 becomes 2000. The ramp
    // starts at the current game time, 5000, and leaves the second scale untouched.
    Call(kGameId, 26, o, {F(0.5f), F(2.0f), 0});  // no player: ramps the first scale
    const TimeScaleRamp* first = TIME_GetRamp(kTimeScaleFirst);
    EXPECT_EQ(first->target, 0.5f);
    EXPECT_EQ(first->duration, 2000.0f);
    EXPECT_EQ(first->startValue, 1.0f);
    EXPECT_EQ(first->startTime, 5000u);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->duration, 0.0f);
    Call(kGameId, 27, o, {F(0.25f), F(1.0f), 1});
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->target, 0.25f);
    // Half of the 2000 ms has passed: 1 + (0.5 - 1) * 1000 / 2000 = 0.75.
    TIME_UpdateScales(6000);
    EXPECT_FLOAT_EQ(TIME_GetScale(kTimeScaleFirst), 0.75f);
    TIME_UpdateScales(7000);
    EXPECT_EQ(TIME_GetScale(kTimeScaleFirst), 0.5f);

    test_players::SetPlayers(1);
    // With a player present the request is stored with that player, and the 9 seconds asked for
    // are not used. The player code then ramps both scales, which also replaces the ramp to 0.5
    // left on the first one.
    Call(kGameId, 27, o, {F(0.2f), F(9.0f), 0});
    EXPECT_EQ(PLAYER_GetScaleRequest(0, kScaleRequestScript, kTimeScaleSecond), 0.2f);
    EXPECT_EQ(TIME_GetRamp(kTimeScaleSecond)->duration, kScaleRequestRampMs) << "the player code's ramp";
    EXPECT_EQ(TIME_GetRamp(kTimeScaleFirst)->target, 1.0f) << "no request: back to 1";
}

TEST_F(GameBaseNatives, ColourChannelsOutsideZeroAndOneAreIgnored) {
    ScriptObject* o = MakeOwner();
    Call(kGameId, 30, o, {1, F(1.0f), F(0.5f), F(0.25f), F(2.0f)});
    // Channel 2 and -1 carry colours of 9 and a time of 1, so a write that landed in either real
    // channel would show in the checks below.
    Call(kGameId, 30, o, {2, F(9.0f), F(9.0f), F(9.0f), F(1.0f)});
    Call(kGameId, 30, o, {0xFFFFFFFFu, F(9.0f), F(9.0f), F(9.0f), F(1.0f)});
    EXPECT_EQ(RENDER_GetScreenColourChannel(1)->target[1], 0.5f);
    EXPECT_EQ(RENDER_GetScreenColourChannel(1)->remaining, 2.0f);
    EXPECT_EQ(RENDER_GetScreenColourChannel(0)->remaining, 0.0f);
    // One of the two seconds has passed, so the second component is 1 + (0.5 - 1) / 2 = 0.75.
    RENDER_UpdateScreenColour(1.0f);
    // Half way from white to the target.
    EXPECT_FLOAT_EQ(RENDER_GetScreenColourChannel(1)->current[1], 0.75f);
    Call(kGameId, 31, o, {F(0.1f), F(0.2f), F(0.3f)});
    float out[4] = {};
    RENDER_GetScreenColourOutput(0, out);
    EXPECT_EQ(out[2], 0.3f);
    Call(kGameId, 32, o);
    EXPECT_FALSE(RENDER_IsScreenColourOverrideOn());
}

// Globals, because the message callback captures nothing and has no other place to leave what it
// saw.
uint32_t s_flagsAtBroadcast = 0;
std::vector<uintptr_t> s_enemyData;

// An enemy (an instance of an enemy-class object with a data block) in the
// game's enemy list, whose message callback notes what message 12 carries.
struct ListedEnemy {
    // The instance needs its object and extra block before the data block is built on it. The list
    // is made current before the instance is added, so a broadcast can reach the enemy.
    ListedEnemy() {
        INSTANCE_InitPool();
        instance = INSTANCE_Alloc();
        instance->object = &object.entry;
        INSTANCE_EnsureExtraBlock(instance);
        data = new EnemyDataBlock(instance);
        instance->familyData = data;
        data->messageCallback = [](Instance*, const EnemyMessage& message) {
            EXPECT_EQ(message.id, 12);
            EXPECT_EQ(message.sender, nullptr);
            s_flagsAtBroadcast = gGT.stateFlags;
            s_enemyData.push_back(message.data);
            return true;
        };
        InstanceProximityList::Set(&list);
        list.Add(instance, instance->position);
    }
    // The list and the instance are detached before the data block is deleted, so neither is left
    // pointing at freed memory.
    ~ListedEnemy() {
        InstanceProximityList::Set(nullptr);
        instance->familyData = nullptr;
        delete data;
    }
    EnemyObject object;
    Instance* instance = nullptr;
    EnemyDataBlock* data = nullptr;
    InstanceProximityList list;
};

TEST_F(GameBaseNatives, EnemyAISwitchChangesBeforeTheEnemiesHearOfIt) {
    ScriptObject* o = MakeOwner();
    s_enemyData.clear();
    ListedEnemy enemy;
    // Switching the AI off sets the flag and sends 1; switching it on clears the flag and sends 0,
    // so the message carries the opposite of the argument. The flags are copied inside the
    // callback, which proves that the change came before the broadcast.
    Call(kGameId, 33, o, {0});
    EXPECT_EQ(s_flagsAtBroadcast & kStateFlagEnemiesPuppeted, kStateFlagEnemiesPuppeted);
    Call(kGameId, 33, o, {1});
    EXPECT_EQ(s_flagsAtBroadcast & kStateFlagEnemiesPuppeted, 0u);
    EXPECT_EQ(s_enemyData, (std::vector<uintptr_t>{1, 0}));
}

}  // namespace
}  // namespace scripttest
