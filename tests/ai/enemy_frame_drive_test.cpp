// The enemy frame drive: the state machine's pending switches on its two
// layers with their data frames and payloads, the update interval, the
// behaviour chains' exit and enter walks, the flying mover's frame and the
// refusals of data that would not fit and of chains that never reach the
// root.
#include "ai/enemy_frame_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/state/enemy_state_machine.h"
#include "datagen/demo_enemy.h"
#include "instance/instance.h"

namespace {

std::vector<std::string> g_log;

// A state that writes what is done to it into the log.
struct LogState final : EnemyState {
    LogState(const char* name, const char* dataType, uint32_t bytes, bool secondLayer = false)
        : EnemyState(name, 0, EnemyStateRecordType{dataType, bytes}), runsOnSecondLayer(secondLayer) {}
    void ConstructData(EnemyStateDataRecord& record) const override {
        g_log.push_back(std::string("construct ") + name);
        EnemyState::ConstructData(record);
    }
    void DestroyData(EnemyStateDataRecord& record) const override {
        g_log.push_back(std::string("release ") + name);
        EnemyState::DestroyData(record);
    }
    void DestroySwitchData(EnemyStateSwitchBuffer& buffer) const override {
        g_log.push_back(std::string("release payload ") + name);
        EnemyState::DestroySwitchData(buffer);
    }
    void Enter(Instance*, int32_t layer, const EnemyState* previous, const EnemyStateSwitchRequest* info) const override {
        g_log.push_back(std::string("enter ") + name + " " + std::to_string(layer) + " from " +
                        (previous != nullptr ? previous->name : "-") + (info != nullptr ? " with " + std::string(info->typeName) : ""));
    }
    void Exit(Instance*, int32_t layer, const EnemyState* next, const EnemyStateSwitchRequest* info) const override {
        g_log.push_back(std::string("exit ") + name + " " + std::to_string(layer) + " to " +
                        (next != nullptr ? next->name : "-") + (info != nullptr ? " with " + std::string(info->typeName) : ""));
    }
    bool CanRunOnLayer(Instance*, int32_t) const override { return runsOnSecondLayer; }
    bool runsOnSecondLayer;
};

class EnemyFrameDrive : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }
    // A state already running on `layer`, its data built.
    void Running(int32_t layer, const EnemyState* state) {
        ASSERT_TRUE(Machine().SetLayerState(layer, state, EnemyStateMachine::kReplace));
        g_log.clear();
    }
    void Pending(int32_t layer, const EnemyState* state, int32_t priority = 5) {
        Machine().layers[layer].pending = state;
        Machine().layers[layer].pendingPriority = priority;
    }
    void Apply() { Machine().ApplyPendingSwitches(enemy.instance, Context()); }

    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyLineCapture capture;
    std::vector<std::string>& lines = EnemyLineCapture::Lines();
};

TEST_F(EnemyFrameDrive, StatesSharingADataTypeKeepTheFrameButStillExitAndEnter) {
    const LogState attack("Attack", "EnemyAttackData", 32);
    const LogState lunge("Lunge", "EnemyAttackData", 32);
    const LogState idle("Idle", "EnemyIdleData", 16);
    Running(0, &attack);
    Machine().layers[0].Frame().storage[0] = 0x5a;
    enemy.block->animDriver.flags |= EnemyAnimDriver::kFlagStarted | EnemyAnimDriver::kFlag8000;
    Pending(0, &lunge);
    Apply();
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit Attack 0 to Lunge", "enter Lunge 0 from Attack"}));
    EXPECT_EQ(Machine().layers[0].current, &lunge);
    EXPECT_EQ(Machine().layers[0].Frame().storage[0], 0x5a) << "the data stays";
    EXPECT_EQ(Machine().layers[0].pendingPriority, -1);
    EXPECT_EQ(enemy.block->animDriver.flags & (EnemyAnimDriver::kFlagStarted | EnemyAnimDriver::kFlag8000), 0u);

    // Another type: the old data goes and the new is built.
    g_log.clear();
    Pending(0, &idle);
    Apply();
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit Lunge 0 to Idle", "release Attack", "construct Idle",
                                               "enter Idle 0 from Lunge"}));
    EXPECT_STREQ(Machine().layers[0].Frame().tag, "EnemyIdleData");
    EXPECT_EQ(Machine().layers[0].Frame().storage[0], 0);

    // A push keeps the data below; the pop returns to it.
    g_log.clear();
    Machine().layers[0].Frame().storage[0] = 0x33;
    Pending(0, &attack);
    Machine().layers[0].pendingKind = EnemyStateMachine::kPush;
    Apply();
    EXPECT_EQ(Machine().layers[0].depth, 1u);
    Pending(0, &idle);
    Machine().layers[0].pendingKind = EnemyStateMachine::kPop;
    Apply();
    EXPECT_EQ(Machine().layers[0].depth, 0u);
    EXPECT_EQ(Machine().layers[0].Frame().storage[0], 0x33) << "the frame below kept its data";
    EXPECT_EQ(Machine().layers[0].pendingKind, 0);
}

TEST_F(EnemyFrameDrive, TheSecondLayerIsEmptiedWhenItsStateMayNotRunBesideTheMainOne) {
    const LogState walk("Walk", nullptr, 0);
    const LogState run("Run", nullptr, 0);
    const LogState aim("Aim", "EnemyAimData", 16, true);
    const LogState wave("Wave", nullptr, 0, false);

    // A request whose state fails the test empties the layer and drops its payload.
    Running(1, &aim);
    const char payload[8] = "payload";
    ASSERT_TRUE(Machine().StoreSwitchData(1, &wave, EnemyStateSwitchRequest{payload, "EnemyWaveSwitch", 8}));
    Pending(1, &wave);
    Apply();
    EXPECT_EQ(g_log, (std::vector<std::string>{"release payload Wave", "exit Aim 1 to - with EnemyWaveSwitch",
                                               "release Aim"}));
    EXPECT_EQ(Machine().layers[1].current, nullptr);
    EXPECT_EQ(Machine().payloadPresent & 2u, 0u);

    // A main switch with nothing pending on the second layer: a state that
    // may run beside it stays ...
    Running(1, &aim);
    Running(0, &walk);
    Pending(0, &run);
    Apply();
    EXPECT_EQ(Machine().layers[1].current, &aim);
    // ... one that may not is emptied.
    Running(1, &wave);
    Pending(0, &walk);
    Apply();
    EXPECT_EQ(Machine().layers[1].current, nullptr);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "exit Wave 1 to -"), g_log.end());
    // Without a main switch the second layer is left alone.
    Running(1, &wave);
    Apply();
    EXPECT_EQ(Machine().layers[1].current, &wave);
}

TEST_F(EnemyFrameDrive, DataOrPayloadsLargerThanTheirFrameAreRefused) {
    const LogState small("Small", "EnemySmallData", 16);
    const LogState huge("Huge", "EnemyHugeData", kEnemyStateStorageBytes + 1);
    Running(0, &small);
    Machine().layers[0].Frame().storage[0] = 7;
    Pending(0, &huge);
    Apply();
    EXPECT_EQ(Machine().layers[0].current, &small) << "the layer stays as it was";
    EXPECT_EQ(Machine().layers[0].Frame().storage[0], 7);
    EXPECT_EQ(Machine().layers[0].pendingPriority, -1) << "the request is gone";
    EXPECT_TRUE(g_log.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("EnemyHugeData"), std::string::npos) << lines[0];
    EXPECT_FALSE(Machine().SetLayerState(0, &huge, EnemyStateMachine::kReplace));

    static char big[kEnemyStateStorageBytes + 16];
    EXPECT_FALSE(Machine().StoreSwitchData(0, &small, EnemyStateSwitchRequest{big, "EnemyBigSwitch", sizeof big}));
    EXPECT_EQ(Machine().payloadPresent & 1u, 0u);
    EXPECT_NE(lines.back().find("EnemyBigSwitch"), std::string::npos) << lines.back();
}

TEST_F(EnemyFrameDrive, OnlyIntervalsAboveATenthOfAFrameAreKept) {
    const GameTime start = g_enemyTime;
    Machine().lastUpdate = g_enemyTime;
    Machine().lastInterval = 0.0f;
    g_enemyTime.Add(2u);
    Machine().BeginUpdate(enemy.instance, Context());
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), kBehaviorStateScope | kBehaviorUpdating);
    Machine().EndUpdate(enemy.instance, Context());
    EXPECT_FLOAT_EQ(Machine().GetUpdateInterval(), 2.0f);
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), 0u);
    g_enemyTime.Add(0.05f);   // a second update within the frame
    Machine().EndUpdate(enemy.instance, Context());
    EXPECT_FLOAT_EQ(Machine().GetUpdateInterval(), 2.0f);
    g_enemyTime.Add(0.5f);
    Machine().UpdateRemoteInterval();
    EXPECT_NEAR(Machine().GetUpdateInterval(), 0.5f, 1e-3f);
    g_enemyTime = start;
}

// A behaviour that logs its enter and exit; its exit result is settable.
class LogBehavior final : public EnemyBehavior {
public:
    explicit LogBehavior(const char* behaviorName) : name(behaviorName) {}
    void Activate(Instance*, EnemyBehavior*, bool newlyActive) override {
        g_log.push_back(std::string("enter ") + name + (newlyActive ? " new" : " again"));
    }
    bool Exit(Instance*, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) override {
        g_log.push_back(std::string("exit ") + name + (leaving ? " leaving" : " staying"));
        return exitResult;
    }
    const char* name;
    bool exitResult = true;
};

// root - a - b, and a - c.
class EnemyChains : public EnemyFrameDrive {
protected:
    void SetUp() override {
        EnemyFrameDrive::SetUp();
        Link(&a, &root);
        Link(&b, &a);
        Link(&c, &a);
        Context().root = &root;
        Context().nodeCount = 4;
    }
    void TearDown() override {
        Context().root = nullptr;
        Context().committedLeaf = Context().activeLeaf = Context().pendingStateOwner = nullptr;
        EnemyFrameDrive::TearDown();
    }
    static void Link(EnemyBehavior* child, EnemyBehavior* parent) { child->lastChildOrParent = parent; }
    void Request(EnemyBehavior* chain) {
        Context().pendingStateOwner = chain;
        Context().flags |= kBehaviorRequestFromUpdate;
    }
    EnemyBehavior_Root root;
    LogBehavior a{"a"}, b{"b"}, c{"c"};
};

TEST_F(EnemyChains, AnExitThatSaysStopKeepsItsChainEnteredForTheNextEnter) {
    Request(&b);
    Context().SwitchToRequestedChain(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter b new", "enter a new"}));
    EXPECT_EQ(Context().committedLeaf, &b);
    EXPECT_EQ(Context().flags & kBehaviorRequestFromUpdate, 0u);

    // To c: b leaves, a stays on the new chain and is entered again.
    g_log.clear();
    Request(&c);
    Context().SwitchToRequestedChain(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit b leaving", "exit a staying", "enter c new", "enter a new"}));

    // c refuses to go on: a stays entered, and entering b finds it there.
    g_log.clear();
    c.exitResult = false;
    Request(&b);
    Context().SwitchToRequestedChain(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit c leaving", "enter b new", "enter a again"}));
    c.exitResult = true;

    // The active chain again with the request flag: only the request goes.
    g_log.clear();
    Request(&b);
    Context().SwitchToRequestedChain(enemy.instance);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(Context().pendingStateOwner, nullptr);
    EXPECT_EQ(Context().flags & kBehaviorRequestFromUpdate, 0u);

    // A pending exit leaves the whole chain.
    Context().stateRequestedWithoutBehavior = 1;
    Context().ApplyPendingExit(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit b leaving", "exit a leaving"}));
    EXPECT_EQ(Context().committedLeaf, nullptr);
    EXPECT_EQ(Context().activeLeaf, nullptr);
    EXPECT_EQ(Context().stateRequestedWithoutBehavior, 0);
}

TEST_F(EnemyChains, AChainThatNeverReachesTheRootStopsAfterTheTreesNodeCount) {
    // b and a point at each other: a walk up from b would never end.
    a.lastChildOrParent = &b;
    Context().ExitChain(enemy.instance, &b, nullptr);
    EXPECT_EQ(g_log.size(), 4u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("does not reach the root"), std::string::npos) << lines.back();
    g_log.clear();
    lines.clear();
    Context().EnterChain(enemy.instance, &b);
    EXPECT_EQ(g_log.size(), 4u);
    EXPECT_FALSE(lines.empty());
    a.lastChildOrParent = &root;
}

TEST(EnemyMover3D, ThePoseCrossesTheQuarterTurnBothWays) {
    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyMover mover;
    enemy.block->mover = &mover;
    enemy.instance->rotation = qel::Vector3(0.0f, 0.0f, 0.5f);
    enemy.instance->position = qel::Vector3(1.0f, 2.0f, 3.0f);
    ENEMY_UpdateMover3D(enemy.instance);
    EXPECT_FLOAT_EQ(mover.position.x, 1.0f);
    // Handed back while the mover drives: the rotation it came with.
    enemy.instance->rotation = qel::Vector3();
    enemy.instance->position = qel::Vector3();
    enemy.block->moverDrives = 1;
    ENEMY_UpdateMover3D(enemy.instance);
    EXPECT_NEAR(enemy.instance->rotation.z, 0.5f, 1e-5f);
    EXPECT_NEAR(enemy.instance->rotation.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(enemy.instance->position.z, 3.0f);
    enemy.block->mover = nullptr;
}

}  // namespace
