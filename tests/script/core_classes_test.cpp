// The native base classes: the shared random generator and its seed
// agreement, the core natives, the vector, rotation and position values,
// message channels and dispatchers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/script_net_natives.h"
#include "physics/position_list.h"
#include "script/core_base.h"
#include "script/message_channel.h"
#include "script/script_data.h"
#include "script/script_dispatcher.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_hooks.h"
#include "script/script_thread.h"
#include "script/script_values.h"
#include "script_fixture.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

// --- the generator ------------------------------------------------------------

TEST(ScriptRandom, SeedFillsTheTableAndStartsTheIndices) {
    qel::RandomGenerator g;
    g.Seed(12345);
    // 12345 = 224 * 55 + 25 gives i = 26, and 12345 = 685 * 18 + 15 gives j = 16. Indices run from
    // 1 to 55, hence the + 1.
    EXPECT_EQ(g.i, 12345 % 55 + 1);
    EXPECT_EQ(g.j, 12345 % 18 + 1);
    EXPECT_EQ(g.lastSeed, 12345u);
    EXPECT_EQ(g.table[55], 12345u);
    // The table is seeded from the top entry downwards. The product 12345 * 16807 = 207482415 is
    // still below 2^31 - 1, so the modulus does not change this entry.
    EXPECT_EQ(g.table[54], 207482415u) << "12345 * 16807 mod (2^31 - 1)";
    // The first draws, computed from the table by hand: table[j] += table[i].
    qel::RandomGenerator h = g;
    std::vector<uint32_t> expected;
    for (int k = 0; k < 4; ++k) {
        // The copy was taken before the first draw, so it starts from the same state as g. The
        // first pass adds table[26] to table[16], the next one table[25] to table[15]. Sums wrap
        // at 32 bits.
        h.table[h.j] += h.table[h.i];
        expected.push_back(h.table[h.j]);
        // An index that reaches 0 goes back to 55, so entry 0 takes no part in the draws.
        if (--h.j == 0) h.j = 55;
        if (--h.i == 0) h.i = 55;
    }
    for (uint32_t e : expected) EXPECT_EQ(g.Next(), e);
}

TEST(ScriptRandom, DrawsCoverTheirWholeRanges) {
    qel::RandomGenerator g;
    g.Seed(1);
    // An empty interval must give its single value exactly, without rounding.
    EXPECT_EQ(g.NextFloat(2.5f, 2.5f), 2.5f);
    // A draw whose low 23 bits are all set gives max exactly.
    g.i = 1;
    g.j = 2;
    // A draw is table[j] + table[i]. With 0 in one entry, the other alone decides the number
    // drawn, and the result can be worked out by hand.
    g.table[1] = 0x7FFFFF;
    g.table[2] = 0;
    // The low 23 bits, 0x7FFFFF, are divided by 0x7FFFFF, which gives 1; -1 + 1 * (3 - -1) = 3.
    // The upper bound is therefore part of the range.
    EXPECT_EQ(g.NextFloat(-1.0f, 3.0f), 3.0f);
    // The full 32-bit range would divide by 0: min + the draw instead.
    g.i = 1;
    g.j = 2;
    g.table[1] = 7;
    g.table[2] = 0;
    // INT32_MAX - INT32_MIN + 1 is 2^32, which wraps to 0 in 32 bits and cannot serve as a
    // divisor.
    EXPECT_EQ(g.NextInt(INT32_MIN, INT32_MAX), INT32_MIN + 7);
    g.i = 1;
    g.j = 2;
    g.table[1] = 17;
    g.table[2] = 0;
    // Both ends count, so 10 to 14 has five values: 17 % 5 = 2, and the result is 12.
    EXPECT_EQ(g.NextInt(10, 14), 10 + 17 % 5);
}

TEST(ScriptRandom, IndicesThatMeetBothRestartAtTheTop) {
    qel::RandomGenerator g;
    g.Seed(0);  // 0 mod 55 and 0 mod 18: both indices start at 1
    ASSERT_EQ(g.i, g.j);
    // Both indices go from 1 to 0 in the same draw, so each needs its own wrap to 55. They step
    // together from here on and stay equal.
    g.Next();
    EXPECT_EQ(g.i, 55);
    EXPECT_EQ(g.j, 55);
    // 500 draws take the indices through the 55 entries about nine times, so the wrap is passed
    // again and again.
    for (int k = 0; k < 500; ++k) {
        g.Next();
        ASSERT_GE(g.i, 1);
        ASSERT_LE(g.i, 55);
        ASSERT_GE(g.j, 1);
        ASSERT_LE(g.j, 55);
    }
}

// --- classes bound to compiled types -------------------------------------------

constexpr uint32_t kCoreId = 2000, kChannelId = 2001, kVectorId = 2002, kPositionId = 2003, kRotationId = 2004,
                   kDispatcherId = 2005, kGameId = 2006;

// Builds a row without return type or parameters; callers add those, and the slot, to the returned
// spec. An assembly error is reported but does not stop the test.
ScriptFunctionSpec ScriptRow(const std::string& body, uint16_t frame = 16, uint16_t stack = 4) {
    ScriptFunctionSpec f;
    f.frameSize = frame;
    f.stackDepth = stack;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// The compiled "corebase": 39 rows; rows 25 and 26 are its events (empty).
ScriptTypeBuilder CoreBaseType() {
    ScriptTypeBuilder b(kCoreId, 1, 1);
    b.Name("corebase").PackagePath("game/script/core/core").States({0, 1}).DataSize(4);
    // The tests address core natives by row number, for instance 35 and 38, so the number and
    // order of rows must match the native table.
    for (uint32_t row = 0; row < 39; ++row) {
        // These three rows are script functions with an empty body. Each takes the slot of its own
        // number, which is how a derived type such as the listener can replace the event in slot
        // 25.
        if (row == 20 || row == 25 || row == 26) {
            ScriptFunctionSpec f = ScriptRow("ret");
            f.slot = static_cast<uint16_t>(row);
            b.Function(f);
            continue;
        }
        // The native rows share one nominal signature. The tests call the natives directly with
        // their own argument words, so the declared parameters play no part there.
        b.Function(NativeRow({qel::kKindInt, qel::kKindInt}, qel::kKindInt));
    }
    return b;
}

// Builds a value type of four words with the given number of native rows. The name and package
// path are what FindNativeType later looks up, so they must agree with the registered native type.
ScriptTypeBuilder ValueType(uint32_t id, uint16_t scriptId, const char* name, uint32_t rows) {
    ScriptTypeBuilder b(id, 1, scriptId);
    b.Name(name).PackagePath("game/script/core/core").ValueType().States({0}).DataSize(16);
    for (uint32_t r = 0; r < rows; ++r) b.Function(NativeRow({qel::kKindFloat, qel::kKindFloat, qel::kKindFloat}));
    return b;
}

// A listener: count at 4, sum of received values at 8, a channel at 12
// (initially mode `mode` on "demo"); event 25 counts and adds the value.
ScriptTypeBuilder ListenerType(uint32_t id, uint16_t scriptId, int32_t mode) {
    ScriptTypeBuilder b(id, 7, scriptId);
    // The script id is part of the name, which keeps several listener types in one package
    // distinct.
    b.Name("listener" + std::to_string(scriptId)).PackagePath("test/script/test/test").Base(kCoreId);
    b.Dependency(kCoreId).Dependency(kChannelId).States({0, 1}).DataSize(32);
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    b.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}});
    b.Member(ScriptMember{ScriptSpec::Native(kChannelId), 12,
                          ScriptInitial::Record({ScriptInitial::Word(static_cast<uint32_t>(mode)),
                                                 ScriptInitial::Text("demo")})});
    // The member at 12 is a native value inside the object's data and has to be listed with its
    // offset, in addition to being declared as a member.
    b.NativeMember(kChannelId, 12);
    // The first five operations add 1 to the word at 4. The next five add frame word 8, the
    // handler's second parameter, to the word at 8. A message with value 10 thus raises the count
    // by 1 and the sum by 10.
    ScriptFunctionSpec handler =
        ScriptRow("lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\nlda.s 8\nlds.w 8\nldf.w 8\nadd.i\nst.w\nret");
    handler.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}},
                      ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}},
                      ScriptMember{ScriptSpec::Kind(qel::kKindString), 12, {}}};
    handler.slot = 25;
    const uint32_t row = b.Function(handler);
    // The slot lists one row per state, and the type has two, so the listener reacts the same way
    // in either state.
    b.Slot(25, {static_cast<int32_t>(row), static_cast<int32_t>(row)});
    return b;
}

// Sets up the base classes and value types that the tests below derive from, plus a scratch block
// in the arena for values and results.
class CoreClasses : public ScriptWorld {
protected:
    void SetUp() override {
        NET_RegisterScriptNatives();
        ScriptWorld::SetUp();
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath("game/script/game/game").Base(kCoreId).Dependency(kCoreId).States({0, 1});
        ScriptTypeBuilder dispatcher(kDispatcherId, 2, 2);
        dispatcher.Name("dispatcherbase").PackagePath("game/script/game/game").Base(kGameId).Dependency(kGameId);
        dispatcher.States({0, 1}).DataSize(8);
        dispatcher.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        // Event 4 counts in the member.
        for (uint32_t row = 0; row < 9; ++row) {
            // Of the nine event rows just number 4 has an effect: it adds 1 to the member at 4. A
            // test can then read how often that event arrived.
            ScriptFunctionSpec f = ScriptRow(row == 4 ? "lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\nret" : "ret");
            f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
            f.slot = static_cast<uint16_t>(row);
            const uint32_t r = dispatcher.Function(f);
            dispatcher.Slot(row, {static_cast<int32_t>(r), static_cast<int32_t>(r)});
        }
        // The manager has to exist before the first dispatcher object is started.
        qel::CreateDispatcherManager();
        // Bases are listed ahead of what derives from them: corebase, then the game type, then the
        // dispatcher.
        Load({Build(ValueType(kChannelId, 2, "messagechannel", 4)), Build(ValueType(kVectorId, 3, "vector", 15)),
              Build(ValueType(kPositionId, 4, "position", 8)), Build(ValueType(kRotationId, 5, "rotation", 18)),
              Build(CoreBaseType()), Build(game), Build(dispatcher)});
        // Tests place values at offsets of their choice from the start of this block. The last 16
        // bytes, from 240, are the result slot of CallOnValue and must stay free.
        m_value = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(256, qel::kMemTagMisc));
        std::memset(m_value, 0, 256);
    }
    // Undoes SetUp from the inside out: roots, scratch block, game mode, world, and the dispatcher
    // manager last. The mode is global, so a paused mode left behind would reach the next test.
    void TearDown() override {
        m_roots.clear();
        qel::GetDefaultAllocator()->Free(m_value);
        ::GameFlow::Mode() = 0;
        ScriptWorld::TearDown();
        qel::DeleteDispatcherManager();
    }
    // Creates an object by type id and roots it in m_roots until the test clears them. A missing
    // type or a failed creation gives nullptr, so callers check before use.
    ScriptObject* Create(uint32_t id) {
        qel::ScriptType* t = Type(id);
        EXPECT_NE(t, nullptr) << id;
        ScriptObject* o = t ? GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId()) : nullptr;
        if (o) m_roots.emplace_back(o);
        return o;
    }
    // The row in the loaded image holds a registration number, not a pointer; GetNativeFunction
    // turns it into the callable. The type must be loaded.
    static qel::NativeFunction Native(uint32_t typeId, uint32_t row) {
        return qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
    }
    // Calls native `row` of a value type on `value`.
    // Results go through an arena slot and are copied out (16 bytes).
    void CallOnValue(uint32_t typeId, uint32_t row, void* value, std::vector<uint32_t> args, void* result = nullptr) {
        qel::NativeFunction f = Native(typeId, row);
        // ASSERT leaves this helper but not the test that called it, so a missing native is
        // reported and the caller goes on with its result untouched.
        ASSERT_NE(f.immediate, nullptr) << typeId << "/" << row;
        uint8_t* slot = m_value + 240;
        // The slot is zeroed for each call, so a native that writes fewer than 16 bytes leaves
        // zeros behind and not an earlier result.
        std::memset(slot, 0, 16);
        // Natives share one signature, so the value's address travels in the object parameter.
        // Without a wanted result the native gets a null reference.
        f.immediate(static_cast<ScriptObject*>(value), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(result ? slot : nullptr));
        if (result) std::memcpy(result, slot, 16);
    }
    // Arguments travel as 32-bit words, so a float goes over as its bit pattern and is not
    // converted to an integer.
    static uint32_t F(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    // Counts registrations, not objects: an entry may be null and is skipped, and an object
    // started twice is counted twice.
    static size_t Dispatchers() {
        size_t n = 0;
        for (ScriptObject* d : qel::GetDispatcherManager()->m_dispatchers) n += d != nullptr;
        return n;
    }
    // Reads a script member straight from the object's data; the offset is the one given to the
    // type builder.
    static int32_t Member(ScriptObject* o, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, o->GetData() + offset, 4);
        return v;
    }
    uint8_t* m_value = nullptr;
    std::vector<qel::GCRoot> m_roots;
};

TEST_F(CoreClasses, ObjectsShareOneGeneratorWhileAnyLives) {
    CreateNetworkManager()->SetSession(true, true, 1);
    ScriptObject* a = Create(kCoreId);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(dynamic_cast<qel::NsCoreBase*>(a), nullptr);
    EXPECT_NE(dynamic_cast<qel::NeCoreBase*>(static_cast<qel::NeCoreBase*>(a->GetNativePart())), nullptr);
    qel::RandomGenerator* shared = qel::NsCoreBase::GetRandom();
    // The generator comes with the first core object, and the second object must find the same
    // one.
    ASSERT_NE(shared, nullptr);
    Create(kGameId);
    EXPECT_EQ(qel::NsCoreBase::GetRandom(), shared);
    EXPECT_EQ(qel::NsCoreBase::GetLiveCount(), 2);
    // The host has drawn since its generator took its seed (the front end's
    // scripts); after the send both machines draw the same numbers.
    for (int i = 0; i < 7; ++i) shared->Next();
    // The host has drawn seven numbers by now. For a partner that seeds itself with lastSeed to
    // agree, sending must also put the host's own generator back to the start of that seed's
    // sequence.
    EXPECT_TRUE(qel::SendScriptRandomSeed());
    {
        qel::RandomGenerator partner;
        partner.Seed(shared->lastSeed);
        // Drawing from both side by side shows that the whole state agrees, not just the seed.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->Next(), partner.Next()) << "draw " << i;
    }
    EXPECT_FALSE(qel::SendScriptRandomSeed()) << "one packet per generator";
    std::vector<std::unique_ptr<Packet>> sent = GetNetworkManager()->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    auto* packet = dynamic_cast<RandomSeedPacket*>(sent[0].get());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Seed(), shared->lastSeed);
    // Byte 0 comes before the seed. Byte 1 is its highest byte, which is the order on the wire
    // whatever the machine's own order is.
    EXPECT_EQ(packet->Bytes()[1], shared->lastSeed >> 24) << "network byte order";

    // The partner seeds its generator with what it receives.
    packet->Receive(nullptr);
    EXPECT_EQ(shared->lastSeed, packet->Seed());

    // Once the last core object is collected, the shared generator goes with it.
    m_roots.clear();
    qel::GetGarbageCollector()->CollectUntilStable();
    EXPECT_EQ(qel::NsCoreBase::GetRandom(), nullptr);
    // The flag is cleared by hand so that the refusal below comes from the missing generator and
    // not from the earlier send.
    qel::NsCoreBase::SetSeedSent(false);
    EXPECT_FALSE(qel::SendScriptRandomSeed());
    EXPECT_TRUE(Logged("_IntroducePlayers - Host unable to send script's random seed"));
    // A seed that arrives when there is no generator is logged and dropped; it does not create
    // one.
    RandomSeedPacket(5).Receive(nullptr);
    EXPECT_TRUE(Logged("Skipping applying of seed=5"));
    Create(kCoreId);
    EXPECT_TRUE(qel::SendScriptRandomSeed()) << "a new generator sends again";
    GetNetworkManager()->TakeSentPackets();
    DestroyNetworkManager();
}

TEST_F(CoreClasses, ObjectThreadIsMadeOnceAndPausedGamesDoNotUpdate) {
    ScriptTypeBuilder waiter(2100, 7, 40);
    waiter.Name("waiter").PackagePath("test/script/test/test").Base(kCoreId).Dependency(kCoreId);
    waiter.States({0, 1}).DataSize(8);
    waiter.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
    // The entry stops at the yield and sets the member to 1 when it is resumed. The member thus
    // shows whether an update ran the thread on.
    ScriptFunctionSpec entry = ScriptRow("yield\nlda.s 4\npushi 1\nst.w\nret");
    entry.kind = qel::kFunctionLatentTop;
    waiter.StateEntry(0, waiter.Function(entry));
    Load({Build(waiter)});
    auto* o = dynamic_cast<qel::NsCoreBase*>(Create(2100));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetThread(), nullptr) << "no sequences yet";
    // Asking for a thread has no effect as long as the object has no sequence to run.
    o->EnsureThread();
    EXPECT_EQ(o->GetThread(), nullptr);
    // Starting the object begins the entry of state 0. That is its first sequence, so the thread
    // now appears and is registered with the manager.
    o->StartObject();
    ASSERT_NE(o->GetThread(), nullptr);
    qel::ObjectThread* thread = o->GetThread();
    o->EnsureThread();
    EXPECT_EQ(o->GetThread(), thread);
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 1u);

    ::GameFlow::Mode() = ::GameFlow::kModePaused;
    // Two updates pass without resuming the sequence, so the paused mode holds it for as long as
    // it lasts.
    GetScriptManager()->Update(0.1f);
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(Member(o, 4), 0) << "paused: the entry did not run on";
    ::GameFlow::Mode() = 0;
    // The first update after the pause carries the entry from the yield to its end; the thread
    // itself is removed by the following update.
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(Member(o, 4), 1);
    GetScriptManager()->Update(0.1f);
    EXPECT_EQ(o->GetThread(), nullptr) << "gone with the last sequence";

    // Stopping an object with a thread takes the thread out of the manager.
    o->ChangeState(1);
    o->StopObject();
    EXPECT_EQ(GetScriptManager()->GetThreadCount(), 0u);
}

TEST_F(CoreClasses, CoreNativesComputeTheirResults) {
    ScriptObject* o = Create(kCoreId);
    ASSERT_NE(o, nullptr);
    auto call = [&](uint32_t row, std::vector<uint32_t> args) {
        // Natives write results of different sizes into the same place. Clearing it first means a
        // one-byte result is not mixed with an older word.
        std::memset(m_value, 0, 64);
        qel::NativeFunction f = Native(kCoreId, row);
        EXPECT_NE(f.immediate, nullptr) << row;
        if (f.immediate) f.immediate(o, static_cast<int32_t>(args.size()), args.data(), qel::Ref32<void>(m_value));
    };
    // Gives the arena offset of a new string, in the form a string argument takes. The caller has
    // to free it.
    auto text = [&](const char* s) { return qel::ArenaOffsetOf(qel::ScriptStringCopy(s)); };
    // Takes over the string that the native returned: it is copied into a std::string and then
    // freed, so a result can be fetched once per call.
    auto resultText = [&]() -> std::string {
        const char* s = reinterpret_cast<qel::Ref32<char>*>(m_value)->Get();
        std::string r = s ? s : "";
        qel::ScriptStringFree(const_cast<char*>(s));
        return r;
    };

    struct TruncateCase {
        int32_t length;
        size_t expected;
    };
    const std::string longText(3000, 'x');
    const uint32_t source = text(longText.c_str());
    // Negative and zero lengths give an empty text, and 5 gives 5 characters. 5000 exceeds the
    // source's 3000 characters too, yet 1999 come back, so the cap is a limit of the native and
    // not the length of the source.
    for (const TruncateCase& c : {TruncateCase{-1, 0}, TruncateCase{0, 0}, TruncateCase{5, 5}, TruncateCase{5000, 1999}}) {
        call(35, {source, static_cast<uint32_t>(c.length)});
        EXPECT_EQ(resultText().size(), c.expected) << c.length;
    }
    qel::ScriptStringFree(static_cast<char*>(qel::ArenaPointer(source)));

    call(21, {F(3), F(4), F(0)});
    float v[4];
    std::memcpy(v, m_value, 16);
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], 4.0f);
    EXPECT_EQ(v[3], 0.0f);
    call(13, {7});
    EXPECT_EQ(m_value[0], 1);
    call(38, {7});
    EXPECT_EQ(*reinterpret_cast<int32_t*>(m_value), -1);
    const uint32_t mixed = text("MiXeD");
    call(14, {mixed});
    EXPECT_EQ(resultText(), "mixed");
    // The lower-case result was a new string; the source still has its five characters and remains
    // the test's to free.
    call(36, {mixed});
    EXPECT_EQ(*reinterpret_cast<int32_t*>(m_value), 5);
    qel::ScriptStringFree(static_cast<char*>(qel::ArenaPointer(mixed)));
    call(30, {});
    EXPECT_EQ(reinterpret_cast<qel::Ref32<ScriptObject>*>(m_value)->Get(), o);
    call(8, {10, 10});
    EXPECT_EQ(*reinterpret_cast<int32_t*>(m_value), 10);

    // Print natives gather their text; the line forms write it on "ScriptLog".
    const uint32_t hello = text("demo: ");
    // Row 3 ends no line, so "demo: " waits until row 4 adds 42 and writes both as one line.
    call(3, {hello, 0, 0});
    call(4, {42, 0});
    EXPECT_TRUE(Logged("ScriptLog: demo: 42\n"));
    // The gathered text was emptied with the previous line, so this one starts afresh with the
    // number.
    call(6, {F(5.0f), 0});
    EXPECT_TRUE(Logged("ScriptLog: 5.000000\n"));
    qel::ScriptStringFree(static_cast<char*>(qel::ArenaPointer(hello)));
}

TEST_F(CoreClasses, VectorAndRotationValues) {
    auto* v = reinterpret_cast<float*>(m_value);
    auto* vectorType = GetScriptManager()->FindNativeType("vector", "game/script/core/core");
    ASSERT_NE(vectorType, nullptr);
    // A value other than 0 is put into w so that the check can show that construction clears the
    // fourth word too.
    v[3] = 9.0f;
    vectorType->ConstructValue(v, nullptr);
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f);
    // From a source: the first word leads to three floats; w is left alone.
    auto* xyz = reinterpret_cast<float*>(m_value + 64);
    xyz[0] = 1;
    xyz[1] = 2;
    xyz[2] = 3;
    // The source is an arena offset of the floats, passed as a word whose address goes to
    // ConstructValue.
    const uint32_t sourceWord = qel::ArenaOffsetOf(xyz);
    v[3] = 7.0f;
    vectorType->ConstructValue(v, &sourceWord);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 7.0f);

    float result[4] = {};
    // Row 10 stores the three components and row 11 gives the length: 3 and 4 make 5 exactly.
    CallOnValue(kVectorId, 10, v, {F(3), F(4), F(0)});
    CallOnValue(kVectorId, 11, v, {}, result);
    EXPECT_EQ(result[0], 5.0f);
    CallOnValue(kVectorId, 12, v, {F(0)});
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f);

    auto* r = reinterpret_cast<float*>(m_value + 32);
    // The angle goes in as degrees and is kept in radians, so 180 becomes pi in the third
    // component.
    CallOnValue(kRotationId, 15, r, {F(180)});
    EXPECT_NEAR(r[2], 3.1415927f, 1e-6f);
    // From a zero direction: the identity; from x to -x: a half turn.
    auto* from = reinterpret_cast<float*>(m_value + 96);
    auto* to = reinterpret_cast<float*>(m_value + 112);
    // Just x is written, because the scratch block was zeroed in SetUp; the vector is therefore
    // (0, 0, 0) and has no direction to turn from.
    from[0] = 0;
    to[0] = 1;
    CallOnValue(kRotationId, 0, r, {qel::ArenaOffsetOf(from), qel::ArenaOffsetOf(to)});
    EXPECT_EQ(r[0] + r[1] + r[2], 0.0f);
    from[0] = 1;
    to[0] = -1;
    CallOnValue(kRotationId, 0, r, {qel::ArenaOffsetOf(from), qel::ArenaOffsetOf(to)});
    qel::Quat q;
    // Different sets of angles can describe the same half turn. The result is checked by what it
    // does to the x axis, not by comparing angles.
    qel::QuatFromEuler(q, qel::Vector3(r[0], r[1], r[2]));
    qel::Vector3 turned;
    qel::QuatRotateVector(q, turned, qel::Vector3(1, 0, 0));
    EXPECT_NEAR(turned.x, -1.0f, 1e-5f);
    // A zero word is a null reference. The rotation keeps its half turn, which the next check
    // depends on.
    CallOnValue(kRotationId, 0, r, {0, qel::ArenaOffsetOf(to)});  // absent: unchanged
    float axis[4];
    CallOnValue(kRotationId, 1, r, {}, axis);
    EXPECT_NEAR(axis[0], -1.0f, 1e-5f) << "the x axis turned half way round";
}

TEST_F(CoreClasses, PositionsFollowTheWorldOriginAndKeepTheirOwnLinks) {
    auto* positionType = GetScriptManager()->FindNativeType("position", "game/script/core/core");
    auto* vectorType = GetScriptManager()->FindNativeType("vector", "game/script/core/core");
    // The list may already hold positions of other owners, so the test compares against this
    // number and not against 0.
    const uint32_t before = PositionList::Count();
    auto* a = reinterpret_cast<float*>(m_value);
    auto* b = reinterpret_cast<float*>(m_value + 16);
    auto* vec = reinterpret_cast<float*>(m_value + 32);
    positionType->ConstructValue(a, nullptr);
    positionType->ConstructValue(b, nullptr);
    vectorType->ConstructValue(vec, nullptr);
    a[0] = 1;
    // Constructing a position links it into the list. Copying takes over the coordinates but not
    // the links; otherwise destructing the source would also take the copy out of the list.
    positionType->CopyValue(b, a);
    EXPECT_EQ(b[0], 1.0f);
    positionType->DestructValue(a);
    EXPECT_EQ(PositionList::Count(), before + 1) << "the copy kept its own place";
    PHYSICS_ShiftWorldOrigin(qel::Vector3(10, 0, 0));
    float x[4] = {};
    CallOnValue(kPositionId, 0, b, {}, x);
    // The position held 1 and the origin moved by 10, which makes 11. The position destructed
    // earlier is no longer reached by the shift.
    EXPECT_EQ(x[0], 11.0f);
    EXPECT_EQ(vec[0], 0.0f) << "vectors do not move";
    // Positions in the scratch block have to be destructed by hand before the block is freed,
    // since the list refers to their memory.
    positionType->DestructValue(b);
    EXPECT_EQ(PositionList::Count(), before);
}

TEST_F(CoreClasses, ChannelsDeliverByMode) {
    Load({Build(ListenerType(2200, 50, 0)), Build(ListenerType(2201, 51, 1)), Build(ListenerType(2202, 52, 3)),
          Build(ListenerType(2203, 53, 2))});
    ScriptObject* sender = Create(2200);
    ScriptObject* hearer = Create(2201);
    ScriptObject* self3 = Create(2202);
    ScriptObject* both = Create(2203);
    for (ScriptObject* o : {sender, hearer, self3, both}) {
        ASSERT_NE(o, nullptr);
        o->StartObject();
    }
    // The channel is part of the object's data at offset 12, so the pointer is good just as long
    // as the object lives.
    auto channel = [](ScriptObject* o) { return reinterpret_cast<qel::NtMessageChannel*>(o->GetData() + 12); };
    // Four channels carry the name "demo" and share one entry, which holds them as its referrers.
    ASSERT_EQ(qel::MessageChannels::EntryCount(), 1u);
    qel::MessageChannelEntry* entry = channel(sender)->entry.Get();
    ASSERT_NE(entry, nullptr);
    // Sends through row 2. The text is freed as soon as the call returns, which is possible
    // because the handlers run during the send.
    auto send = [&](ScriptObject* from, int32_t value) {
        const uint32_t text = qel::ArenaOffsetOf(qel::ScriptStringCopy("hello"));
        CallOnValue(kChannelId, 2, channel(from), {static_cast<uint32_t>(value), text});
        qel::ScriptStringFree(static_cast<char*>(qel::ArenaPointer(text)));
    };
    struct Case {
        ScriptObject* from;
        int32_t value;
        // Sums add up from case to case. The hearer goes 1, 1 + 10 = 11, 11 + 100 = 111, and stays
        // there in the last case, since it cannot send.
        int32_t sender, hearer, self3, both;  // sums after the send
    };
    const Case cases[] = {
        {sender, 1, 0, 1, 0, 1},     // mode 0: others of modes 1 and 2 hear it
        {self3, 10, 0, 11, 10, 11},  // mode 3 hears itself
        {both, 100, 0, 111, 10, 11}, // mode 2 does not hear itself
        {hearer, 1000, 0, 111, 10, 11},  // mode 1 does not send
    };
    for (const Case& c : cases) {
        send(c.from, c.value);
        EXPECT_EQ(Member(sender, 8), c.sender) << c.value;
        EXPECT_EQ(Member(hearer, 8), c.hearer) << c.value;
        EXPECT_EQ(Member(self3, 8), c.self3) << c.value;
        EXPECT_EQ(Member(both, 8), c.both) << c.value;
    }

    uint8_t same[16] = {};
    // The two channels have modes 0 and 1 and compare equal, so the comparison looks at what they
    // are registered under and not at the mode.
    CallOnValue(kChannelId, 3, channel(sender), {qel::ArenaOffsetOf(channel(hearer))}, same);
    EXPECT_EQ(same[0], 1);
    // Copying onto itself changes nothing; a copy of an unregistered value
    // leaves the destination unregistered.
    auto* nativeType = GetScriptManager()->FindNativeType("messagechannel", "game/script/core/core");
    nativeType->CopyValue(channel(sender), channel(sender));
    EXPECT_EQ(channel(sender)->entry.Get(), entry);
    auto* blank = reinterpret_cast<qel::NtMessageChannel*>(m_value);
    nativeType->ConstructValue(blank, nullptr);
    // Copying from a value without a channel must also take the destination out of its old entry,
    // and both its entry and its name become null.
    nativeType->CopyValue(channel(sender), blank);
    EXPECT_EQ(channel(sender)->entry.Get(), nullptr);
    EXPECT_EQ(channel(sender)->name.Get(), nullptr);
    nativeType->DestructValue(blank);

    // The last value of a name frees its entry.
    m_roots.clear();
    // The stops use plain pointers after the roots are gone, so they have to come before the
    // collection, which frees the objects.
    for (ScriptObject* o : {sender, hearer, self3, both}) o->StopObject();
    qel::GetGarbageCollector()->CollectUntilStable();
    EXPECT_EQ(qel::MessageChannels::EntryCount(), 0u);
}

// A listener whose handler, on its first message, destroys another listener.
ScriptObject* g_victim = nullptr;
// Destroys the listener in the middle of a send. The pointer is cleared afterwards, so a second
// message does nothing and a null pointer tells the test that the handler ran.
void DestroyVictim(ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>) {
    if (g_victim) qel::GetGarbageCollector()->Destroy(g_victim);
    g_victim = nullptr;
}

TEST_F(CoreClasses, SendSurvivesHandlersThatDestroyListeners) {
    ScriptTypeBuilder killer(2300, 7, 60);
    killer.Name("killer").PackagePath("test/script/test/test").Base(kCoreId).Dependency(kCoreId);
    killer.Dependency(kChannelId).States({0, 1}).DataSize(32);
    killer.Member(ScriptMember{ScriptSpec::Native(kChannelId), 12,
                               ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Text("demo")})});
    killer.NativeMember(kChannelId, 12);
    ScriptFunctionSpec handler = NativeRow({qel::kKindInt, qel::kKindInt, qel::kKindString});
    handler.slot = 25;
    const uint32_t row = killer.Function(handler);
    killer.Slot(25, {static_cast<int32_t>(row), static_cast<int32_t>(row)});
    Load({Build(killer), Build(ListenerType(2301, 61, 0)), Build(ListenerType(2302, 62, 1))});
    // The killer is created before the victim and listens in mode 1 on the same channel name.
    ScriptObject* k = Create(2300);
    ASSERT_NE(k, nullptr);
    // The native handler row is bound by hand: the test type has no native class.
    k->GetType()->GetImage()->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(DestroyVictim);
    ScriptObject* from = Create(2301);
    g_victim = Create(2302);
    for (ScriptObject* o : {k, from, g_victim}) o->StartObject();
    // The victim was created last, so its root is the last one. Removing it leaves the killer and
    // the sender rooted.
    m_roots.pop_back();  // the victim is held only while it lives
    auto* channel = reinterpret_cast<qel::NtMessageChannel*>(from->GetData() + 12);
    const uint32_t text = qel::ArenaOffsetOf(qel::ScriptStringCopy("x"));
    CallOnValue(kChannelId, 2, channel, {5, text});
    qel::ScriptStringFree(static_cast<char*>(qel::ArenaPointer(text)));
    EXPECT_EQ(g_victim, nullptr) << "the handler ran";
    // Three channels had joined the entry: killer, sender and victim. Destroying the victim during
    // the send must leave two and keep the walk over the rest intact.
    EXPECT_EQ(channel->entry.Get()->referrers->size(), 2u) << "the victim's channel left the entry";
}

TEST_F(CoreClasses, DispatchersHearBroadcastsWhileStarted) {
    qel::ScriptDispatcherManager* manager = qel::GetDispatcherManager();
    ASSERT_NE(manager, nullptr);
    manager->BroadcastInstanceDied(nullptr);  // nobody listens: nothing happens
    ScriptObject* d = Create(kDispatcherId);
    ScriptObject* e = Create(kDispatcherId);
    ASSERT_NE(d, nullptr);
    // Starting does not check for an existing registration, so d is listed twice and e once, which
    // gives the three entries below.
    d->StartObject();
    d->StartObject();
    e->StartObject();
    EXPECT_EQ(Dispatchers(), 3u);
    manager->BroadcastInstanceDied(d);
    EXPECT_EQ(Member(d, 4), 2) << "started twice: heard twice";
    EXPECT_EQ(Member(e, 4), 1);
    d->StopObject();
    EXPECT_EQ(Dispatchers(), 2u) << "one stop removes one entry";
    d->StopObject();
    e->StopObject();
    EXPECT_EQ(Dispatchers(), 0u);
    // No registration is left for d at this point. The extra stop is logged and changes nothing.
    d->StopObject();
    EXPECT_TRUE(Logged("An attempt was made to Unregister() an NsDispatcherBase instance"));
}

// A dispatcher whose event 4 stops another dispatcher during the broadcast.
ScriptObject* g_stopTarget = nullptr;
// Stops the chosen dispatcher from inside a broadcast, once; clearing the pointer makes later
// calls do nothing.
void StopTarget(ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>) {
    if (g_stopTarget) g_stopTarget->StopObject();
    g_stopTarget = nullptr;
}

TEST_F(CoreClasses, ADispatcherStoppedDuringABroadcastIsNotVisited) {
    ScriptTypeBuilder stopper(2400, 7, 70);
    stopper.Name("stopper").PackagePath("test/script/test/test").Base(kDispatcherId).Dependency(kDispatcherId);
    stopper.States({0, 1}).DataSize(8);
    ScriptFunctionSpec handler = NativeRow({qel::kKindInt});
    handler.slot = 4;
    const uint32_t row = stopper.Function(handler);
    stopper.Slot(4, {static_cast<int32_t>(row), static_cast<int32_t>(row)});
    Load({Build(stopper)});
    ScriptObject* s = Create(2400);
    ASSERT_NE(s, nullptr);
    s->GetType()->GetImage()->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(StopTarget);
    ScriptObject* next = Create(kDispatcherId);
    ScriptObject* last = Create(kDispatcherId);
    // The order of starting matters: the stopper is registered ahead of its target, so its handler
    // runs before the target's turn.
    for (ScriptObject* o : {s, next, last}) o->StartObject();
    g_stopTarget = next;
    qel::GetDispatcherManager()->BroadcastInstanceDied(nullptr);
    EXPECT_EQ(Member(next, 4), 0) << "stopped before its turn";
    EXPECT_EQ(Member(last, 4), 1);
    // The stopped dispatcher no longer counts, and the walk still went on to the last one.
    EXPECT_EQ(Dispatchers(), 2u);
    // The target is left out because it has been stopped already; another stop would log a failed
    // removal.
    for (ScriptObject* o : {s, last}) o->StopObject();
}

// A dispatcher class with the hit event: what its objects hear.
std::vector<std::pair<ScriptObject*, std::vector<uint32_t>>> g_hits;
// Copies the argument words along with the receiver, so the record can be checked after the
// broadcast has returned.
void RecordHit(ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    g_hits.emplace_back(self, std::vector<uint32_t>(args, args + argc));
}

// Counts the entries in the active state over the whole table, as used entries need not be next to
// each other.
int32_t ActiveHooks() {
    int32_t n = 0;
    for (int32_t i = 0; i < kScriptHookEntries; ++i) n += SCRIPTHOOK_Entry(i)->state == kScriptHookActive;
    return n;
}

// Started dispatchers fill the script-hook table, one entry each, up to its
// 32 entries; a broadcast hit reaches them with its four words, and a
// stopped one leaves the table.
TEST_F(CoreClasses, StartedDispatchersHearBroadcastHitsThroughTheHookTable) {
    ScriptTypeBuilder hearer(2401, 7, 71);
    hearer.Name("hithearer").PackagePath("test/script/test/test").Base(kDispatcherId).Dependency(kDispatcherId);
    hearer.States({0, 1}).DataSize(8);
    ScriptFunctionSpec handler = NativeRow({qel::kKindInt, qel::kKindInt, qel::kKindFloat, qel::kKindInt});
    // Here the slot comes from the hit event's constant, and the native row bound below receives
    // the four words unchanged.
    handler.slot = static_cast<uint16_t>(qel::kDispatcherEventHit);
    const uint32_t row = hearer.Function(handler);
    hearer.Slot(qel::kDispatcherEventHit, {static_cast<int32_t>(row), static_cast<int32_t>(row)});
    Load({Build(hearer)});
    ScriptObject* h = Create(2401);
    ASSERT_NE(h, nullptr);
    h->GetType()->GetImage()->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(RecordHit);
    g_hits.clear();
    SCRIPTHOOK_BroadcastHit(1, 2, 3, 4);
    EXPECT_TRUE(g_hits.empty()) << "not started: not listed";
    h->StartObject();
    // A second start does not add a second hook entry, unlike the dispatcher manager's list, which
    // takes one entry per start.
    h->StartObject();
    EXPECT_EQ(ActiveHooks(), 1) << "listed once";
    // The third word is a float passed as its bit pattern; the record must hold the same pattern
    // and not a converted number.
    SCRIPTHOOK_BroadcastHit(0x0B03, 1, SCRIPTHOOK_FloatWord(2.5f), 1);
    ASSERT_EQ(g_hits.size(), 1u);
    EXPECT_EQ(g_hits[0].first, h);
    EXPECT_EQ(g_hits[0].second, (std::vector<uint32_t>{0x0B03u, 1u, SCRIPTHOOK_FloatWord(2.5f), 1u}));
    std::vector<ScriptObject*> more;
    // The hearer already has one of the 32 entries, so 31 of these 32 find a place. The last one
    // starts without being listed.
    for (int32_t i = 0; i < kScriptHookEntries; ++i) {
        more.push_back(Create(kDispatcherId));
        more.back()->StartObject();
    }
    EXPECT_EQ(ActiveHooks(), kScriptHookEntries) << "the 33rd is not listed";
    // Two stops balance the two starts, and after them a broadcast no longer reaches the hearer.
    h->StopObject();
    h->StopObject();
    g_hits.clear();
    SCRIPTHOOK_BroadcastHit(5, 6, 7, 8);
    EXPECT_TRUE(g_hits.empty()) << "stopped: left the table";
    // One of these objects had no hook entry; stopping it is harmless to the table, which ends up
    // empty.
    for (ScriptObject* o : more) o->StopObject();
    EXPECT_EQ(ActiveHooks(), 0);
}

TEST_F(CoreClasses, UnitObjectsTakeTheirOwnClassOrTheDefaultOne) {
    ScriptTypeBuilder unit(2500, 2, 9);
    unit.Name("unit").PackagePath("game/script/game/game").Base(kGameId).Dependency(kGameId).States({0});
    ScriptTypeBuilder cave(2501, 7, 71);
    cave.Name("caveunit").PackagePath("test/script/test/test").Base(2500).Dependency(2500).States({0});
    ScriptTypeBuilder fallback(2502, 7, 72);
    fallback.Name("plainunit").PackagePath("test/script/test/test").Base(2500).Dependency(2500).States({0});
    qel::ScriptManager* m = GetScriptManager();
    // The two integers merely provide distinct addresses. The test checks that the object and the
    // record reference carry these pointers.
    int unitSlot = 0;
    int levelData = 0;
    qel::GCRoot holder;
    qel::ScriptDtpStructRef* ref = nullptr;

    // The first id is the class that unit objects must inherit from, the second the one used when
    // the requested class will not do.
    m->SetUnitClasses(2500, 2502);
    // Neither class is loaded yet. A failed creation returns nullptr and leaves both the holder
    // and the reference unset.
    EXPECT_EQ(m->CreateUnitObject(2501, &unitSlot, &levelData, holder, &ref), nullptr);
    EXPECT_TRUE(Logged("Could not find script game/script/game/unit\n")) << "no unit class loaded";
    EXPECT_EQ(holder.Get<ScriptObject>(), nullptr);
    EXPECT_EQ(ref, nullptr);

    Load({Build(unit), Build(cave), Build(fallback)});
    struct Case {
        uint32_t classId;
        // 2501 derives from 2500 and is used as asked. 0 names no class and 9999 none that is
        // loaded, so both take 2502. kGameId is loaded but is the base of 2500, not derived from
        // it, so it is logged and replaced by 2502.
        uint32_t expected;
    } cases[] = {{2501, 2501}, {0, 2502}, {9999, 2502}, {kGameId, 2502}};
    for (const Case& c : cases) {
        // The same holder serves each round, so every creation must replace the object it roots.
        ScriptObject* o = m->CreateUnitObject(c.classId, &unitSlot, &levelData, holder, &ref);
        ASSERT_NE(o, nullptr) << c.classId;
        EXPECT_EQ(o->GetType(), Type(c.expected)) << c.classId;
        EXPECT_EQ(holder.Get<ScriptObject>(), o);
        auto* nsUnit = dynamic_cast<qel::NsUnit*>(o);
        ASSERT_NE(nsUnit, nullptr) << "the unit class's native base";
        EXPECT_EQ(nsUnit->m_unit, &unitSlot);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->GetRecord(), &levelData);
        // The record reference is handed over to the caller, who has to release it. Setting it to
        // null makes the next round prove that it was filled again.
        ref->Release();
        ref = nullptr;
    }
    EXPECT_TRUE(Logged("Script 2/1 must inherit from Unit\n")) << "a game-base class is no unit class";

    // With 0 as the default there is nothing to fall back on, and an unknown class ends in nullptr
    // with a log entry.
    m->SetUnitClasses(2500, 0);
    EXPECT_EQ(m->CreateUnitObject(9999, &unitSlot, &levelData, holder, &ref), nullptr);
    EXPECT_TRUE(Logged("Could not load script 0/"));
    holder.Release();
}

}  // namespace
}  // namespace scripttest
