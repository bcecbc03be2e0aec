// The "health" and "modifiable" script values: defaults while unbound, the
// owner check of their start, damage, healing on host and client, killing
// with and without a health component, and the messages and queries the
// modifiable value carries.
#include "game/combat/health_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../script/script_fixture.h"
#include "data/save/save_buffer.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/values/motion_values.h"
#include "instance/values/value_owner.h"
#include "../../instance/instance_test_support.h"
#include "net/network_manager.h"
#include "net/value_packets.h"
#include "script/script_image.h"
#include "script/script_exec.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;
using instance_test::Log;
using instance_test::TestObject;
using qel::Vector3;

constexpr uint32_t kInstanceType = 3410;
constexpr uint32_t kPlainType = 3411;
constexpr uint32_t kHealthType = 3412;
constexpr uint32_t kModifiableType = 3413;
// Script types and native types are matched by name and package path, so the types built in SetUp
// and the FindNativeType lookups share this one string.
constexpr const char* kGame = "game/script/game/game";

// The values are indexes into the function table of the type, which SetUp fills in the same order.
// A row added at the end also needs the loop bound there moved to it.
enum HealthRow : uint32_t {
    kEquals = 0, kDamage, kDamageWithType, kHeal, kHealPercent, kKill, kStateBit26, kStateBit30, kGetHealth,
    kGetHealthPercent
};
enum ModifiableRow : uint32_t {
    kModEquals = 0, kSendPair, kQueryModified, kSendValue, kSendInt50, kQuery235, kQuery235Again, kSendInt46, kQuery234
};

ScriptFunctionSpec Row(uint16_t slot) { return datagen::NativeFunctionSpec(16, slot); }

// The data word means different things by message: for 48 it is the address of two 16-bit values,
// for 51 of four 32-bit words, and otherwise it is the value itself. Turning it into text during
// the call means that no pointer to the sender's memory is kept.
uintptr_t RecordMessage(Instance*, int32_t message, uintptr_t data) {
    std::string line = "message " + std::to_string(message);
    if (message == 48) {
        int16_t pair[2];
        std::memcpy(pair, reinterpret_cast<const void*>(data), sizeof pair);
        line += " " + std::to_string(pair[0]) + " " + std::to_string(pair[1]);
    } else if (message == 51) {
        uint32_t quad[4];
        std::memcpy(quad, reinterpret_cast<const void*>(data), sizeof quad);
        for (uint32_t w : quad) line += " " + std::to_string(static_cast<int32_t>(w));
    } else {
        line += " " + std::to_string(static_cast<int32_t>(data));
    }
    Log().push_back(line);
    return 0;
}
uintptr_t Answer(Instance*, int32_t query) {
    switch (query) {
        case 0: return 0x44000000u;   // bits 26 and 30
        case 234: return 7;
        // All 32 bits set, so a query that cut its answer down to a byte or a half word would
        // show.
        case 235: return 0xFFFFFFFFu;
        case 239: return 1;
        default: return 0;
    }
}

class HealthValue : public scripttest::ScriptWorld {
protected:
    // The native value classes are registered before the script world comes up, and the lookups by
    // name wait until Load has brought in the script types.
    void SetUp() override {
        INSTANCE_RegisterMotionValueClasses();
        HEALTH_RegisterValueClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        CreateSaveBuffers();
        Log().clear();
        ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        // The bound is inclusive, so this gives 77 functions, each tied to the native row of the
        // same number.
        for (uint16_t row = 0; row <= 76; ++row) instance.Function(Row(row));
        // A type with no tie to the instance type. The values are started in an object of it to
        // make their owner check fail; the 9 is the script id that the message reports.
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        ScriptTypeBuilder health(kHealthType, 2, 81);
        health.Name("health").PackagePath(kGame).ValueType().States({0}).DataSize(4);
        for (uint16_t row = 0; row <= kGetHealthPercent; ++row) health.Function(Row(row));
        ScriptTypeBuilder modifiable(kModifiableType, 2, 82);
        modifiable.Name("modifiable").PackagePath(kGame).ValueType().States({0}).DataSize(4);
        for (uint16_t row = 0; row <= kQuery234; ++row) modifiable.Function(Row(row));
        Load({Build(instance), Build(plain), Build(health), Build(modifiable)});
        INSTANCE_SetDefaultScriptId(kInstanceType);
        healthType = GetScriptManager()->FindNativeType("health", kGame);
        modifiableType = GetScriptManager()->FindNativeType("modifiable", kGame);
        // Natives take the result place as a Ref32, a 32-bit arena offset, so it cannot be a local
        // variable on the stack.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
        data.initial = 100;
        data.maximum = 300;
    }
    void TearDown() override {
        for (void* v : values) qel::GetDefaultAllocator()->Free(v);
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The successor is read before Destroy takes this instance out of the active list.
            Instance* next = INSTANCE_NextActive(i);
            // The component is a member of the fixture, so it is detached before Destroy can
            // dispose of it along with the instance.
            if (i->health == &component) i->health = nullptr;
            // A test may have hung a Player from its own stack here, which is gone by the time
            // this runs.
            INSTANCE_EnsureExtraBlock(i)->player = nullptr;
            INSTANCE_Destroy(i, true);
            i = next;
        }
        // Tests that never create a network manager get null here. For the others the session is
        // switched off, so that the next test does not start as a host or a client.
        if (NetworkManagerPC* net = GetNetworkManager()) net->SetSession(false, false, 0);
        qel::GetDefaultAllocator()->Free(result);
        DestroySaveBuffers();
        INSTANCE_SetDefaultScriptId(0);
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // An instance with a script object and, when asked, the health component.
    Instance* Spawn(bool withHealth) {
        // The handlers go on last, so messages sent during birth and binding do not reach the log.
        // The fixture has a single component, which means one instance with health at a time: a
        // second Spawn(true) would start the same component over for another owner.
        Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        INSTANCE_BindScriptObject(i, 0, nullptr);
        if (withHealth) {
            component.Init(i, &data);
            i->health = &component;
        }
        i->messageHandler = &RecordMessage;
        i->queryHandler = &Answer;
        return i;
    }
    // Makes a script value as a member of a script object would be: storage in the arena, then
    // construction, then the start that looks at the owner. With a null owner the start is left
    // out. TearDown frees the storage.
    uint32_t* Value(qel::NativeScriptType* type, qel::ScriptObject* owner) {
        auto* v = static_cast<uint32_t*>(ArenaZeroed(4));
        *v = 0xDEADBEEF;   // construction must not keep what storage held
        type->ConstructValue(v, nullptr);
        if (owner != nullptr) type->StartMember(v, owner, nullptr);
        values.push_back(v);
        return v;
    }
    // Looks the native up through the function table of the loaded type and calls it directly,
    // without running any script code. This also checks that the row was bound to a native at all.
    uint32_t Call(uint32_t typeId, uint32_t* v, uint32_t row, std::vector<uint32_t> args = {}) {
        // A marker that shows whether the native wrote a result: if the word is still 0xAAAAAAAA
        // afterwards, it did not.
        result[0] = 0xAAAAAAAAu;
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(typeId)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.immediate, nullptr) << row;
        // The check above reports a missing native but does not stop, since the fatal ASSERT forms
        // cannot be used in a function that returns a value. Hence the second test before the
        // call.
        if (f.immediate != nullptr)
            f.immediate(reinterpret_cast<qel::ScriptObject*>(v), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    uint32_t H(uint32_t* v, uint32_t row, std::vector<uint32_t> args = {}) { return Call(kHealthType, v, row, args); }
    uint32_t M(uint32_t* v, uint32_t row, std::vector<uint32_t> args = {}) {
        return Call(kModifiableType, v, row, args);
    }
    // The result word holds the bits of a float, so they are copied over instead of converted.
    float HealthPercent(uint32_t* v) {
        const uint32_t bits = H(v, kGetHealthPercent);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static uint32_t FloatWord(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
    static uint32_t Ref(const void* p) { return qel::ArenaOffsetOf(p); }

    TestObject object;
    qel::HealthData data;
    qel::HealthComponent component;
    qel::NativeScriptType* healthType = nullptr;
    qel::NativeScriptType* modifiableType = nullptr;
    uint32_t* result = nullptr;
    std::vector<void*> values;
};

}  // namespace

TEST_F(HealthValue, UnboundValuesReportTheirOwnerAndAnswerTheDefaults) {
    qel::ScriptType* plainType = Type(kPlainType);
    qel::ScriptObject* plain = plainType->GetNativeType()->CreateObject(plainType);
    qel::GCRoot hold(plain);
    uint32_t* health = Value(healthType, plain);
    uint32_t* modifiable = Value(modifiableType, plain);
    EXPECT_TRUE(Logged("This Health data was defined in a script of type 9, which does not derive from script type "
                       "Instance, and so will not work (try defining this data in a script of type Instance "
                       "instead)"));
    EXPECT_TRUE(Logged("This Modifiable data was defined in a script of type 9, which does not derive from script "
                       "type Instance"));
    // The owner was refused, so the word is 0: neither the 0xDEADBEEF from Value nor a reference
    // to the plain object.
    EXPECT_EQ(*health, 0u);
    EXPECT_EQ(static_cast<int32_t>(H(health, kGetHealth)), -1);
    EXPECT_EQ(HealthPercent(health), 0.0f);
    // Answers that are true or false are compared in their low byte; the rest of the word may
    // still hold the marker from Call.
    EXPECT_EQ(H(health, kStateBit26) & 0xFF, 0u);
    EXPECT_EQ(H(health, kEquals, {Ref(modifiable)}) & 0xFF, 0u) << "unbound values are never equal";
    EXPECT_EQ(H(health, kEquals, {0}), 0xAAAAAAAAu) << "an absent argument leaves the result unwritten";
    // With no instance behind them, a kill and a message have to pass without effect. The empty
    // log below shows that no handler heard of either.
    H(health, kKill);
    M(modifiable, kSendInt50, {3});
    EXPECT_EQ(M(modifiable, kQuery234), 0u);
    EXPECT_TRUE(Log().empty());
    hold.Release();
}

TEST_F(HealthValue, DamageHealAndReadTheComponent) {
    Instance* i = Spawn(true);
    uint32_t* v = Value(healthType, i->scriptObject);
    uint32_t* other = Value(healthType, i->scriptObject);
    EXPECT_EQ(H(v, kEquals, {Ref(other)}) & 0xFF, 1u);
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 100);
    // The percentage is a whole number and is taken from the maximum: 100 plus 150 gives 250. Half
    // of the current 100 would have given 150.
    H(v, kHealPercent, {50});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 250) << "50% of 300";
    H(v, kHeal, {1000});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 300) << "clamped to the maximum";
    EXPECT_EQ(HealthPercent(v), 100.0f);
    H(v, kDamage, {30});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 270);
    ASSERT_FALSE(component.Damages().IsEmpty());
    // The row without a type argument records its damage as type 14. The newest record is the last
    // in the list.
    EXPECT_EQ(component.Damages()[component.Damages().Count() - 1].damageType, 14);
    auto* damageType = static_cast<int32_t*>(ArenaZeroed(4));
    *damageType = 3;
    values.push_back(damageType);
    H(v, kDamageWithType, {20, 0});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 270) << "an absent damage type does nothing";
    // The damage type goes in by reference, as the offset of an arena word. This hit of 20 falls
    // at the same game time as the 30 before it; the different amount keeps it from counting as a
    // repeat.
    H(v, kDamageWithType, {20, Ref(damageType)});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 250);
    EXPECT_EQ(component.Damages()[component.Damages().Count() - 1].damageType, 3);
    // Both come from the handler's answer to query 0, 0x44000000, which is 0x40000000 for bit 30
    // plus 0x04000000 for bit 26.
    EXPECT_EQ(H(v, kStateBit26) & 0xFF, 1u);
    EXPECT_EQ(H(v, kStateBit30) & 0xFF, 1u);
    H(v, kKill);
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 0) << "killed through the component";
}

// Without a component the health reads -1 and healing has nothing to change, but a kill still
// works: it marks the instance itself as dying and killed.
TEST_F(HealthValue, KillWithoutAComponentTakesTheInstanceOutOfPlay) {
    Instance* i = Spawn(false);
    uint32_t* v = Value(healthType, i->scriptObject);
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), -1);
    H(v, kHeal, {10});
    H(v, kKill);
    EXPECT_NE(i->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(i->flags & kInstanceFlagDying, 0u);
}

TEST_F(HealthValue, OnlyTheHostHealsAndTellsItsPartner) {
    NetworkManagerPC* net = CreateNetworkManager();
    Instance* i = Spawn(true);
    InstanceNetworkController controller;
    controller.networkId = 0x1234;
    i->localController = &controller;
    uint32_t* v = Value(healthType, i->scriptObject);
    // In a session but not as its host: the heal is dropped on this machine and no packet goes out
    // either.
    net->SetSession(true, false, 1);
    H(v, kHeal, {50});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 100) << "the joining machine heals nothing";
    EXPECT_TRUE(net->TakeSentPackets().empty());
    net->SetSession(true, true, 1);
    // 10% of 300 is 30, so 100 becomes 130. The packet carries the 30 that was worked out, not the
    // percentage.
    H(v, kHealPercent, {10});
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 130);
    std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    auto* heal = dynamic_cast<HealPacket*>(sent[0].get());
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(heal->NetworkId(), 0x1234);
    EXPECT_EQ(heal->Amount(), 30);
    // The controller lives on this stack, so the instance lets go of it before TearDown destroys
    // the instance.
    i->localController = nullptr;
}

// Having a Player attached is not enough: the first heal comes before the player flag is set and
// adds no event, the second adds exactly one.
TEST_F(HealthValue, AHealedPlayerGetsItsAnimationEvent) {
    Instance* i = Spawn(true);
    Player player{nullptr, 0};
    INSTANCE_EnsureExtraBlock(i)->player = &player;
    uint32_t* v = Value(healthType, i->scriptObject);
    H(v, kHeal, {1});
    EXPECT_EQ(player.animEvents.Count(), 0) << "not flagged as a player";
    i->flags |= kInstanceFlagPlayer;
    H(v, kHeal, {1});
    ASSERT_EQ(player.animEvents.Count(), 1);
    EXPECT_EQ(player.animEvents[0].event, 147);
    EXPECT_EQ(player.animEvents[0].a, 255);
}

TEST_F(HealthValue, ModifiableCarriesMessagesAndQueries) {
    Instance* i = Spawn(false);
    uint32_t* v = Value(modifiableType, i->scriptObject);
    // The floats lose their fraction and then everything above 16 bits: 2.9 arrives as 2, and a
    // whole -70000 would read as -4464.
    M(v, kSendPair, {FloatWord(2.9f), FloatWord(-70000.5f)});
    M(v, kSendPair, {FloatWord(1.0e10f), FloatWord(-1.0f)});
    auto* word = static_cast<uint32_t*>(ArenaZeroed(4));
    *word = 77;
    values.push_back(word);
    M(v, kSendValue, {Ref(word), 5});
    // A null reference sends nothing, which is why six calls leave five lines in the log.
    M(v, kSendValue, {0, 5});
    M(v, kSendInt50, {9});
    M(v, kSendInt46, {static_cast<uint32_t>(-4)});
    const int16_t low = static_cast<int16_t>(qel::ScriptFloatToInt(-70000.5f));
    // 1.0e10 is beyond a 32-bit integer, where a plain C++ cast is undefined, so the expected
    // number comes from ScriptFloatToInt.
    const int16_t huge = static_cast<int16_t>(qel::ScriptFloatToInt(1.0e10f));
    const std::vector<std::string> expected = {
        "message 48 2 " + std::to_string(low), "message 48 " + std::to_string(huge) + " -1",
        "message 51 0 77 0 5", "message 50 9", "message 46 -4"};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(M(v, kQueryModified) & 0xFF, 1u);
    EXPECT_EQ(M(v, kQuery235), 0xFFFFFFFFu);
    EXPECT_EQ(M(v, kQuery235Again), 0xFFFFFFFFu);
    EXPECT_EQ(M(v, kQuery234), 7u);
}

TEST_F(HealthValue, ObjectsWithAHealthRecordGiveTheirInstancesAComponent) {
    auto* record = static_cast<ObjectHealthRecord*>(ArenaZeroed(sizeof(ObjectHealthRecord)));
    values.push_back(record);
    record->initial = 300;
    record->maximum = 300;
    // The record has to be in place before the birth, which is when the component is made from it.
    // The birth is called directly because Spawn would bring in the fixture's own component or
    // handlers.
    object.block->health = qel::Ref32<ObjectHealthRecord>(record);
    Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
    ASSERT_NE(i->health, nullptr);
    EXPECT_EQ(i->health->m_owner, i);
    EXPECT_EQ(i->health->m_health, 300);
    EXPECT_EQ(i->health->m_maximum, 300);
    INSTANCE_BindScriptObject(i, 0, nullptr);
    uint32_t* v = Value(healthType, i->scriptObject);
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), 300);
    EXPECT_EQ(HealthPercent(v), 100.0f);
    INSTANCE_Destroy(i, true);
    // The instance is read after its destruction to see that the component pointer was cleared.
    // The script value made earlier then answers -1, as it does for an instance without a
    // component.
    EXPECT_EQ(i->health, nullptr);
    EXPECT_EQ(static_cast<int32_t>(H(v, kGetHealth)), -1) << "the instance is gone";
    // With the record taken away, the next instance of the same object is born without a
    // component, so the first one did come from the record.
    object.block->health = nullptr;
    Instance* plain = Spawn(false);
    EXPECT_EQ(plain->health, nullptr);
}
