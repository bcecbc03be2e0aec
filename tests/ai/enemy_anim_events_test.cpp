// An enemy's animation set-up and events: the callbacks its processors get,
// notifications as enemy messages (their pending bytes cleared), game
// commands run as instructions, everything else handed to the instance, and
// the keyed tables of the spawn, hit-volume and throw instructions read only
// inside their object.
#include "ai/behavior/enemy_anim_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "anim/anim_component.h"
#include "anim/event_list_format.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"

namespace {

std::vector<int32_t> g_heard;
std::vector<uintptr_t> g_data;
std::vector<std::string> g_hooks;

bool Hear(Instance*, const EnemyMessage& message) {
    g_heard.push_back(message.id);
    g_data.push_back(message.data);
    return true;
}

// One event entry of an animation's list: the 8-byte header, then its class
// data (the track hands the class data's address on).
struct EventEntry {
    uint8_t bytes[16] = {};
    EventEntry(uint16_t eventClass, int16_t op, int16_t argument) {
        const uint16_t header = static_cast<uint16_t>(eventClass | (2u << kEventExtraShift));
        std::memcpy(bytes, &header, 2);
        std::memcpy(bytes + 8, &op, 2);
        std::memcpy(bytes + 10, &argument, 2);
    }
    intptr_t Payload() const { return reinterpret_cast<intptr_t>(bytes + 8); }
    // The code word a track hands on: {key, segment, filter, class}.
    static intptr_t Code(uint16_t eventClass) { return static_cast<intptr_t>(0xFF0000u | eventClass); }
};

class EnemyAnimEvents : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard.clear();
        g_data.clear();
        g_hooks.clear();
        m_hooks = INSTANCE_GetEventHooks();
        InstanceEventHooks hooks = m_hooks;
        hooks.fadeModel = [](Instance*, float) { g_hooks.push_back("fade"); };
        hooks.runEffectInstruction = [](Instance*, const void*, const uint8_t*, uint32_t, int32_t, bool) {
            g_hooks.push_back("effect");
        };
        INSTANCE_SetEventHooks(hooks);
        enemy.instance->anim = AnimComponent::Create(3, enemy.instance);
        ASSERT_NE(enemy.instance->anim, nullptr);
        ENEMY_PrepareAnimProcessors(enemy.instance);
        enemy.block->messageCallback = &Hear;
    }
    void TearDown() override {
        AnimComponent::Destroy(enemy.instance->anim);
        enemy.instance->anim = nullptr;
        INSTANCE_SetEventHooks(m_hooks);
    }
    AnimProcessor* Processor(int32_t n) { return &enemy.instance->anim->processors[n]; }
    uintptr_t Word() const { return reinterpret_cast<uintptr_t>(enemy.instance); }
    void Main(int32_t kind, intptr_t a = 0, intptr_t b = 0) {
        EnemyAnimEvent_Main(Processor(0), 0, nullptr, 0, kind, a, b, Word());
    }
    void Command(int16_t op, int16_t argument = 0) {
        const EventEntry entry(kEventClassCommand, op, argument);
        Main(6, EventEntry::Code(kEventClassCommand), entry.Payload());
    }
    EnemyDataBlock& Block() { return *enemy.block; }

    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyLineCapture capture;
    InstanceEventHooks m_hooks;
};

TEST_F(EnemyAnimEvents, TheProcessorsGetTheEnemysCallbacksWithTheInstanceAsTheirWord) {
    const AnimTrack* main = Processor(0)->GetTrack(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->callback, &EnemyAnimEvent_Main);
    EXPECT_EQ(main->callbackData, Word());
    EXPECT_EQ(Processor(1)->GetTrack(0)->callback, &EnemyAnimEvent_Layer);
    EXPECT_EQ(Processor(2)->GetTrack(0)->callback, &EnemyAnimEvent_Layer);
    EXPECT_EQ(Processor(0)->GetTrackCacheResets(), 1) << "processor 0's track cache was reset";
}

TEST_F(EnemyAnimEvents, NotificationsBecomeEnemyMessagesAndClearThePendingBytes) {
    Block().animDriver.eventBytes[0] = 1;
    Block().animDriver.eventBytes[1] = 1;
    Block().animEventByte = 1;
    Main(1);
    EXPECT_EQ(Block().animDriver.eventBytes[0], 0) << "cleared though nothing handled the message";
    EXPECT_EQ(Block().animDriver.eventBytes[1], 0);
    EXPECT_EQ(Block().animEventByte, 0);
    Main(2);
    Main(8);
    EXPECT_EQ(g_heard, (std::vector<int32_t>{21, 24, 141}));
    // The layers send their own ids with the event's record and clear their
    // own byte.
    g_heard.clear();
    g_data.clear();
    Block().animDriver.eventBytes[0] = 1;
    Block().animDriver.eventBytes[2] = 1;
    Block().animEventByte = 1;
    const int record = 0;
    for (int32_t kind : {1, 2, 8}) EnemyAnimEvent_Layer(Processor(2), 0, &record, 0, kind, 0, 0, Word());
    EXPECT_EQ(g_heard, (std::vector<int32_t>{140, 142, 513}));
    EXPECT_EQ(g_data[0], reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(Block().animDriver.eventBytes[2], 0);
    EXPECT_EQ(Block().animDriver.eventBytes[0], 1) << "another processor's byte stays";
    EXPECT_EQ(Block().animEventByte, 0);
}

TEST_F(EnemyAnimEvents, OnlyGameCommandsRunAsInstructionsTheRestGoToTheInstance) {
    // An effect instruction (class 1) is the instance's.
    const EventEntry effect(kEventClassEffect, 7, 0);
    Main(6, EventEntry::Code(kEventClassEffect), effect.Payload());
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"effect"}));
    // Opcode 1 lies outside the enemy's range: the instance fades.
    Command(kGameCommandFadeOut);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"effect", "fade"}));
    // The enemy's own: flags, bytes, messages.
    Command(30);
    EXPECT_EQ(enemy.instance->flags & 0x2000000u, 0x2000000u);
    Command(31);
    EXPECT_EQ(enemy.instance->flags & 0x2000000u, 0u);
    Command(42);
    EXPECT_EQ(Block().animEventByte, 1);
    Command(44);
    EXPECT_EQ(Block().animDriver.eventBytes[0], 1) << "the main processor is position 0";
    Command(126);
    EXPECT_TRUE(Block().flags.Test(kEnemyFlagInvulnerable));
    Command(127);
    EXPECT_FALSE(Block().flags.Test(kEnemyFlagInvulnerable));
    Command(122);
    EXPECT_TRUE(Block().flags.Test(kEnemyFlagTimeScaleExempt));
    Command(123);
    EXPECT_FALSE(Block().flags.Test(kEnemyFlagTimeScaleExempt));
    for (int16_t op : {15, 32, 87, 135}) Command(op);
    EXPECT_EQ(g_heard, (std::vector<int32_t>{152, 199, 1, 522}));
    EXPECT_EQ(g_hooks.size(), 2u) << "none of them reached the instance";
}

TEST_F(EnemyAnimEvents, KeyedTablesAreReadOnlyInsideTheirObject) {
    // The demo enemy's data with the three tables: a spawn entry under key 4,
    // hit volumes under key 5 whose count runs far past the object.
    datagen::EnemyDataSpec spec = datagen::DemoEnemyData();
    spec.sets[0].spawnChildren = {EnemySpawnChildEntry{4, 999, 1}};
    datagen::EnemyComponentSetSpec::HitVolumes volumes;
    volumes.key = 5;
    volumes.volumes.resize(1);
    volumes.volumeCount = 1000000;
    spec.sets[0].hitVolumes = {volumes};
    EnemyTestObject tables{spec};
    EnemyTestInstance armed{tables};
    armed.block->selector.current = tables.Set(0);
    armed.block->messageCallback = &Hear;
    const uintptr_t word = reinterpret_cast<uintptr_t>(armed.instance);
    auto command = [&](int16_t op, int16_t argument) {
        const EventEntry entry(kEventClassCommand, op, argument);
        RunEnemyAnimInstruction(armed.instance, nullptr, 0, 0, 6, EventEntry::Code(kEventClassCommand), entry.Payload());
        (void)word;
    };
    // A key with no entry spawns nothing and says nothing; the object of key
    // 4 is not loaded, so it spawns nothing either.
    command(kEnemyAnimOpSpawnChildren, 9);
    command(kEnemyAnimOpSpawnChildren, 4);
    EXPECT_TRUE(capture.Lines().empty());
    command(kEnemyAnimOpHitVolumes, 5);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find("run past its object"), std::string::npos) << capture.Lines()[0];

    // A spawn table that claims more entries than its object holds.
    datagen::EnemyDataSpec claims = datagen::DemoEnemyData();
    claims.sets[0].spawnChildren = {EnemySpawnChildEntry{4, 999, 1}};
    claims.sets[0].tableCount = 1000000;
    EnemyTestObject overlong{claims};
    EnemyTestInstance spawner{overlong};
    spawner.block->selector.current = overlong.Set(0);
    const EventEntry entry(kEventClassCommand, kEnemyAnimOpSpawnChildren, 4);
    RunEnemyAnimInstruction(spawner.instance, nullptr, 0, 0, 6, EventEntry::Code(kEventClassCommand), entry.Payload());
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_NE(capture.Lines()[1].find("spawn table of 1000000 entries"), std::string::npos) << capture.Lines()[1];
}

}  // namespace
