// The enemy state machine: the arbitration of prioritised requests on its
// two layers, the payloads they carry (a payload shorter than the state's
// record is refused), the data handover of a switch (replace, push, pop, a
// family keeping its data), the upper-body layer's emptying, the update
// interval, message delivery with the behaviour marks, and the switch trace.
#include "ai/state/enemy_state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "core/debug/trace.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"

namespace {

// Each TestState appends here, so one vector records the order of calls across every state in a
// test, and the expectations compare it whole. It outlives a single test, which is why SetUp
// empties it and Running empties it again once its state is in place.
std::vector<std::string> g_log;

// A state that logs what is done to it; its priorities and layer answers are
// settable.
struct TestState final : EnemyState {
    // The two type and size pairs describe the record the state keeps while it runs and the
    // payload a switch to it may carry. Leaving a pair out gives a null type of 0 bytes, meaning
    // the state has none: Turn in the payload test has a 64-byte payload but no data, and its log
    // shows no construct entry.
    TestState(const char* stateName, int32_t base, const char* dataType = nullptr, uint32_t dataBytes = 0,
              const char* payloadType = nullptr, uint32_t payloadBytes = 0)
        : EnemyState(stateName, base, EnemyStateRecordType{dataType, dataBytes},
                     EnemyStateRecordType{payloadType, payloadBytes}) {}
    // The log entry comes first and the base still does the work. Without the base call the record
    // would not be built, and the tests that write a marker byte through GetData would have
    // nothing to write to.
    void ConstructData(EnemyStateDataRecord& record) const override {
        g_log.push_back(std::string("construct ") + name);
        EnemyState::ConstructData(record);
    }
    // The name logged is that of the state that built the record, which need not be the one
    // running: after a push and a stop, Turn exits but the entry reads "destroy Walk".
    void DestroyData(EnemyStateDataRecord& record) const override {
        g_log.push_back(std::string("destroy ") + name);
        EnemyState::DestroyData(record);
    }
    // Runs once the switch is done with a held payload. It goes to the requested state even when
    // that state is not entered, as with Wave on the upper-body layer.
    void DestroySwitchData(EnemyStateSwitchBuffer& buffer) const override {
        g_log.push_back(std::string("release payload ") + name);
        EnemyState::DestroySwitchData(buffer);
    }
    // A null previous state means the layer was empty and is logged as "-". The "with" part
    // appears just when the switch carried a payload, so its absence in an expected entry is also
    // checked.
    void Enter(Instance*, int32_t layer, const EnemyState* previous, const EnemyStateSwitchRequest* info) const override {
        g_log.push_back(std::string("enter ") + name + " " + std::to_string(layer) + " from " +
                        (previous != nullptr ? previous->name : "-") +
                        (info != nullptr ? " with " + std::string(info->typeName) : ""));
    }
    // The request passed here is the one that ends this state, so its type belongs to the incoming
    // state. It is passed even if the layer ends up empty: "exit Aim 1 to - with
    // EnemyWaveSwitchData".
    void Exit(Instance*, int32_t layer, const EnemyState* next, const EnemyStateSwitchRequest* info) const override {
        g_log.push_back(std::string("exit ") + name + " " + std::to_string(layer) + " to " +
                        (next != nullptr ? next->name : "-") +
                        (info != nullptr ? " with " + std::string(info->typeName) : ""));
    }
    void Update(Instance*, int32_t layer) const override {
        g_log.push_back(std::string("update ") + name + " " + std::to_string(layer));
    }
    // The answer decides what happens to the behaviour marks afterwards: true leaves them set,
    // false makes the machine restore them.
    bool HandleMessage(Instance*, int32_t, const EnemyMessage& message) const override {
        g_log.push_back(std::string(name) + " hears " + std::to_string(message.id));
        return handles;
    }
    // Asked of the running state about a request that wants to replace it. The default marker is
    // -100 and not -1, because -1 is a real answer here: it refuses the request outright.
    int32_t RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                            const EnemyStateSwitchRequest* request) const override {
        return requestPriority != -100 ? requestPriority : EnemyState::RequestPriority(instance, layer, requested, request);
    }
    // The bar a request has to reach while this state runs. Unless a test overrides it, it equals
    // the state's own base priority, so a state of equal priority may replace it.
    int32_t CurrentPriority(Instance*, int32_t) const override { return currentPriority != -100 ? currentPriority : priority; }
    // Answers for layer 1 alone. States with upperBody false still run on layer 0 in these tests,
    // so the answer matters just for the upper-body layer.
    bool CanRunOnLayer(Instance*, int32_t layer) const override { return layer == 1 && upperBody; }
    // Asked of an upper-body state when a main state is requested through RequestMainState; false
    // ends the upper-body state.
    bool AllowsLayerChange(Instance*, int32_t) const override { return allowsChange; }

    int32_t requestPriority = -100;   // -100: the default
    int32_t currentPriority = -100;
    bool upperBody = false;
    bool allowsChange = false;
    bool handles = false;
};

// Gives each test a fresh enemy with both layers empty and short wrappers around its machine. A
// test works in two steps: Request leaves a state pending, Apply carries the switch out, and the
// log is read between or after them.
class EnemyStateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // TearDown runs after the test body has returned, when its TestState locals are already
    // destroyed. The pointers are therefore overwritten directly; an ordinary switch would call
    // Exit through a dead object.
    void TearDown() override {
        // The machine's states live on this fixture's stack.
        for (int32_t layer = 0; layer < EnemyStateMachine::kLayers; ++layer) {
            Machine().current[layer] = nullptr;
            Machine().pending[layer] = nullptr;
            // -1 is the value of a layer with nothing pending, lower than any priority a request
            // in these tests brings.
            Machine().pendingPriority[layer] = -1;
        }
        enemy.block->flags.Clear(kEnemyFlagRemote);
        // The arbitration test plants an address here that is no controller, so it has to go
        // before the instance itself is torn down.
        enemy.instance->netController = nullptr;
    }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }
    // True means the request won the arbitration and is now pending. The running state stays in
    // place until Apply.
    bool Request(int32_t layer, const EnemyState* state, int32_t mode = EnemyStateMachine::kReplace,
                 const EnemyStateSwitchRequest* request = nullptr) {
        return Machine().RequestStateSwitch(enemy.instance, Context(), layer, state, request, mode);
    }
    void Apply() { Machine().ApplyPendingSwitches(enemy.instance, Context()); }
    // `state` running on `layer`, its data built.
    void Running(int32_t layer, const EnemyState* state) {
        // A failed ASSERT leaves just this helper, not the calling test. The log is cleared at the
        // end so that the construct and enter entries of the preparation do not show up in the
        // test's expected list.
        ASSERT_TRUE(Request(layer, state));
        Apply();
        g_log.clear();
    }

    EnemyTestObject object{datagen::DemoEnemyData()};
    // The comma expression sets up the instance pool before the enemy is allocated from it.
    // Members are initialised in declaration order, so object has to stay declared above enemy,
    // which is built from it.
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyLineCapture capture;
};

// Covers both bars a request must reach: the priority of what is already pending in the same
// frame, and the CurrentPriority of the state that runs. Reaching the bar is enough; equality
// wins.
TEST_F(EnemyStateMachineTest, RequestsAreArbitratedByPriority) {
    TestState two("Two", 2), three("Three", 3), other("Other", 2);
    // Two requests in one frame: equal priority replaces, lower is refused.
    EXPECT_TRUE(Request(0, &two));
    EXPECT_TRUE(Request(0, &other));
    EXPECT_EQ(Machine().pending[0], &other);
    EXPECT_TRUE(Request(0, &three));
    // Three is pending with priority 3, so Two with 2 falls short and the pending slot stays as it
    // was.
    EXPECT_FALSE(Request(0, &two));
    EXPECT_EQ(Machine().pending[0], &three);
    EXPECT_EQ(Machine().pendingPriority[0], 3);
    Apply();
    EXPECT_TRUE(Machine().IsInState(0, "Three"));
    EXPECT_EQ(Machine().pendingPriority[0], -1);

    // A running state: reaching its CurrentPriority replaces it.
    three.currentPriority = 2;
    EXPECT_TRUE(Request(0, &two));
    Apply();
    EXPECT_TRUE(Machine().IsInState(0, "Two"));
    two.currentPriority = 5;
    EXPECT_FALSE(Request(0, &three)) << "below the current state's priority";
    // Released by the state, the layer takes any request, once.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    EXPECT_TRUE(Request(0, &three));
    Apply();
    EXPECT_EQ(Machine().layerFlags[0] & EnemyStateMachine::kLayerReleased, 0u) << "cleared by the switch";
    // A request the current state gives -1 is refused, always.
    three.currentPriority = 0;
    three.requestPriority = -1;
    EXPECT_FALSE(Request(0, &two));
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    EXPECT_FALSE(Request(0, &two));
    three.requestPriority = -100;

    // An enemy a remote peer drives takes nothing.
    InstanceNetworkController* controller = reinterpret_cast<InstanceNetworkController*>(&g_log);   // only its presence is read
    enemy.instance->netController = controller;
    enemy.block->flags.Set(kEnemyFlagRemote);
    EXPECT_FALSE(Request(0, &two));
    EXPECT_FALSE(Machine().RequestStateByName(enemy.instance, Context(), "Idle", nullptr, 0));
    // Neither the request by pointer nor the one by name left anything pending.
    EXPECT_EQ(Machine().pendingPriority[0], -1);
}

TEST_F(EnemyStateMachineTest, APayloadShorterThanItsStatesRecordIsRefusedByName) {
    TestState turn("Turn", 1, nullptr, 0, "EnemyAnimTurnSwitchData", 64);
    uint8_t bytes[64] = {7};
    // Differs from Turn's declared payload in both ways, another type name and 16 bytes instead of
    // 64. The line reported must name the type that came and the type that was expected.
    const EnemyStateSwitchRequest shorter{bytes, "EnemyAttackSwitchData", 16};
    EXPECT_FALSE(Request(0, &turn, EnemyStateMachine::kReplace, &shorter));
    EXPECT_EQ(Machine().pendingPriority[0], -1) << "nothing changed";
    ASSERT_EQ(capture.Lines().size(), 1u);
    const std::string& line = capture.Lines()[0];
    EXPECT_NE(line.find("EnemyAttackSwitchData"), std::string::npos) << line;
    EXPECT_NE(line.find("EnemyAnimTurnSwitchData"), std::string::npos) << line;
    // The right name and size do not help when there are no bytes to copy.
    const EnemyStateSwitchRequest missing{nullptr, "EnemyAnimTurnSwitchData", 64};
    EXPECT_FALSE(Request(0, &turn, EnemyStateMachine::kReplace, &missing));

    // The right type and size is stored, handed to Enter, then released.
    const EnemyStateSwitchRequest matching{bytes, "EnemyAnimTurnSwitchData", 64};
    EXPECT_TRUE(Request(0, &turn, EnemyStateMachine::kReplace, &matching));
    // payloadPresent has one bit per layer: 1 for layer 0, 2 for layer 1.
    EXPECT_EQ(Machine().payloadPresent & 1u, 1u);
    EXPECT_EQ(Machine().payload[0].storage[0], 7);
    const EnemyStateSwitchRequest held = Machine().GetPendingSwitchData(0);
    // The machine hands out its own copy, not the caller's array, so the pending payload does not
    // depend on the caller's bytes staying alive until Apply.
    EXPECT_EQ(held.data, Machine().payload[0].Data());
    EXPECT_STREQ(held.typeName, "EnemyAnimTurnSwitchData");
    EXPECT_EQ(held.size, 64u);
    EXPECT_EQ(Machine().GetPendingSwitchData(1).typeName, nullptr) << "nothing held on the other layer";
    const GameTime before = EnemyGameTime();
    // Moving the clock makes the stamp of this switch differ from whatever layer 1 already holds;
    // without it the comparison for the layer that did not switch would prove nothing. The clock
    // is shared, so the old time is put back at the end.
    EnemyGameTime().Add(3u);
    Apply();
    // The release follows Enter, which may therefore read the payload during the call but must not
    // keep a pointer to it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter Turn 0 from - with EnemyAnimTurnSwitchData",
                                               "release payload Turn"}));
    EXPECT_EQ(Machine().payloadPresent, 0u);
    const EnemyStateSwitchRequest gone = Machine().GetPendingSwitchData(0);
    EXPECT_TRUE(gone.data == nullptr && gone.typeName == nullptr && gone.size == 0u);
    EXPECT_TRUE(Machine().lastSwitchTime[0] == EnemyGameTime()) << "the switch is stamped";
    EXPECT_FALSE(Machine().lastSwitchTime[1] == EnemyGameTime()) << "the layer that did not switch is not";
    EnemyGameTime() = before;
}

TEST_F(EnemyStateMachineTest, AFamilyKeepsItsDataAndOwnerAcrossASwitch) {
    ASSERT_TRUE(Machine().RequestStateByName(enemy.instance, Context(), "PanicIdle", nullptr, 0));
    Apply();
    // This reference stays on the layer's top record through both switches below. A replace does
    // not change the depth, so the later checks read the same record.
    EnemyStateDataRecord& record = Machine().TopRecord(0);
    ASSERT_STREQ(record.tag, "EnemyPanicData");
    const EnemyState* builder = record.owner;
    EXPECT_EQ(builder, EnemyStateRegistry::FindState("PanicIdle"));
    // A marker byte. If the switch to PanicTurn rebuilt the data, the value would not be expected
    // to survive.
    static_cast<uint8_t*>(Machine().GetData(0))[0] = 0x5a;
    const EnemyAnimTurnSwitchData turn{};
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(turn);
    ASSERT_TRUE(Machine().RequestStateByName(enemy.instance, Context(), "PanicTurn", &request, 0));
    Apply();
    EXPECT_TRUE(ENEMY_IsInState(enemy.instance, "PanicTurn"));
    EXPECT_EQ(record.owner, builder) << "the state that built the data keeps it";
    EXPECT_EQ(static_cast<uint8_t*>(Machine().GetData(0))[0], 0x5a);
    // A name no state has asks for the empty state (here on a layer its
    // state has released).
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    ASSERT_TRUE(Machine().RequestStateByName(enemy.instance, Context(), "NoSuchState", nullptr, 0));
    Apply();
    // "(none)" is the name under which an empty layer answers IsInState.
    EXPECT_TRUE(Machine().IsInState(0, "(none)"));
    EXPECT_EQ(record.tag, nullptr) << "the empty layer holds no data";
}

TEST_F(EnemyStateMachineTest, APushKeepsTheDataBelowForThePopAndAStopDropsItAtOnce) {
    // The two data types differ, so neither state can take over the other's record as members of a
    // family do, and each switch has to deal with both records.
    TestState walk("Walk", 1, "EnemyWalkData", 16), turn("Turn", 1, "EnemyTurnData", 16);
    Running(0, &walk);
    static_cast<uint8_t*>(Machine().GetData(0))[0] = 0x33;
    ASSERT_TRUE(Request(0, &turn, EnemyStateMachine::kPush));
    Apply();
    // There is no "destroy Walk" here: Walk is left, but its record stays below the new one.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit Walk 0 to Turn", "construct Turn", "enter Turn 0 from Walk"}));
    EXPECT_EQ(Machine().depth[0], 1u);
    g_log.clear();
    // A pop still names the state to run. Walk gets its old record back, so the log shows "destroy
    // Turn" and no second "construct Walk".
    ASSERT_TRUE(Request(0, &walk, EnemyStateMachine::kPop));
    Apply();
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit Turn 0 to Walk", "destroy Turn", "enter Walk 0 from Turn"}));
    EXPECT_EQ(Machine().depth[0], 0u);
    EXPECT_EQ(static_cast<uint8_t*>(Machine().GetData(0))[0], 0x33) << "the first state's data, unchanged";

    // A stop request destroys pushed data before the switch; the state runs on.
    ASSERT_TRUE(Request(0, &turn, EnemyStateMachine::kPush));
    Apply();
    g_log.clear();
    EXPECT_FALSE(Machine().RequestStop(enemy.instance, Context(), 0)) << "the stop's priority 0 is below Turn's";
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    // Unlike an ordinary request, an accepted stop acts on the data at once: Turn's record is gone
    // and the depth is 0 before any Apply.
    ASSERT_TRUE(Machine().RequestStop(enemy.instance, Context(), 0));
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy Turn"}));
    EXPECT_EQ(Machine().depth[0], 0u);
    Machine().BeginUpdate(enemy.instance, Context());
    Machine().EndUpdate(enemy.instance, Context());
    // Turn is still the current state although its record was destroyed, so its Update runs once
    // more with Walk's record on top of the layer.
    EXPECT_EQ(g_log.back(), "update Turn 0");
    g_log.clear();
    Apply();
    EXPECT_TRUE(Machine().IsInState(0, "(none)"));
    // The record left on the layer is the one Walk built, so Walk destroys it although Turn is the
    // state that exits.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit Turn 0 to -", "destroy Walk"}));
}

TEST_F(EnemyStateMachineTest, TheUpperBodyLayerRunsOnlyBesideMainStatesThatAllowIt) {
    TestState walk("Walk", 1), run("Run", 1), aim("Aim", 1, "EnemyAimData", 16), wave("Wave", 1);
    aim.upperBody = true;
    EXPECT_TRUE(Machine().IsInState(1, "(none)"));
    EXPECT_TRUE(ENEMY_IsInStateOnLayer(enemy.instance, 1, "(none)"));
    // A request whose state may not run there empties the layer: the state
    // is never entered and its payload goes back through it.
    Running(1, &aim);
    wave.switchType = EnemyStateRecordType{"EnemyWaveSwitchData", 8};
    // Seven letters and the closing zero fill exactly the 8 bytes the switch type declares.
    const char bytes[8] = "payload";
    const EnemyStateSwitchRequest payload{bytes, "EnemyWaveSwitchData", 8};
    EXPECT_FALSE(Machine().RequestNamedState(enemy.instance, Context(), 1, "NoSuchState", nullptr, 0))
        << "emptying the layer is below Aim's priority";
    // The request is accepted, since Wave's priority of 1 reaches Aim's 1. Whether Wave may run on
    // the layer is settled during Apply, which then empties the layer.
    ASSERT_TRUE(Request(1, &wave, EnemyStateMachine::kReplace, &payload));
    Apply();
    // The payload is released before Aim exits, yet Exit is still told about the request and its
    // type name.
    EXPECT_EQ(g_log, (std::vector<std::string>{"release payload Wave", "exit Aim 1 to - with EnemyWaveSwitchData",
                                               "destroy Aim"}));
    EXPECT_TRUE(Machine().IsInState(1, "(none)"));
    EXPECT_EQ(Machine().payloadPresent & 2u, 0u);

    // A main switch with nothing pending above: a state that may run beside
    // the new one stays, one that may not is emptied.
    Running(1, &aim);
    Running(0, &walk);
    ASSERT_TRUE(Request(0, &run));
    Apply();
    EXPECT_EQ(Machine().current[1], &aim);
    // Written directly because a request could not bring this about: Wave has upperBody false and
    // would be turned into an empty layer.
    Machine().current[1] = &wave;
    ASSERT_TRUE(Request(0, &walk));
    Apply();
    EXPECT_EQ(Machine().current[1], nullptr);
    // A main request ends an upper-body state that does not allow the
    // change, even when the main request itself is refused.
    Running(1, &aim);
    // Run's priority of 1 cannot reach 9, so the main request fails while its effect on the
    // upper-body layer can still be seen.
    walk.currentPriority = 9;
    EXPECT_FALSE(Machine().RequestMainState(enemy.instance, Context(), &run, nullptr, 0));
    Apply();
    EXPECT_TRUE(Machine().IsInState(1, "(none)"));
    EXPECT_TRUE(Machine().IsInState(0, "Walk"));
    // The same refused request again, with one answer changed. Aim now stays, so it was that
    // answer and not the refusal that ended it before.
    aim.allowsChange = true;
    Running(1, &aim);
    EXPECT_FALSE(Machine().RequestMainState(enemy.instance, Context(), &run, nullptr, 0));
    Apply();
    EXPECT_TRUE(Machine().IsInState(1, "Aim"));
}

TEST_F(EnemyStateMachineTest, TheIntervalIsKeptUnlessTheGapIsAboveATenth) {
    const GameTime start = g_enemyTime;
    Machine().lastUpdateTime = g_enemyTime;
    // Starting from 0 makes sure that the 2.0 read below was measured from the gap.
    Machine().updateInterval = 0.0f;
    g_enemyTime.Add(2u);
    Machine().BeginUpdate(enemy.instance, Context());
    // BeginUpdate sets both marks and EndUpdate clears them, so the two calls belong in pairs
    // around the work of a frame.
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), kBehaviorStateScope | kBehaviorUpdating);
    Machine().EndUpdate(enemy.instance, Context());
    EXPECT_FLOAT_EQ(Machine().GetUpdateInterval(), 2.0f);
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), 0u);
    // A gap of 0.05 is not above 0.1, so the interval of 2.0 stays.
    g_enemyTime.Add(0.05f);   // a second update within the frame
    Machine().EndUpdate(enemy.instance, Context());
    EXPECT_FLOAT_EQ(Machine().GetUpdateInterval(), 2.0f);
    g_enemyTime.Add(0.5f);
    Machine().UpdateRemoteInterval();
    // The tolerance tells 0.5 from 0.55: the short update before it kept the interval but did move
    // the time the next gap is measured from.
    EXPECT_NEAR(Machine().GetUpdateInterval(), 0.5f, 1e-3f);
    g_enemyTime = start;
}

TEST_F(EnemyStateMachineTest, AMessageAStateTakesLeavesTheMarksSetAndOneItLeavesRestoresThem) {
    TestState listening("Listening", 0);
    Running(0, &listening);
    listening.handles = true;
    EXPECT_TRUE(Machine().HandleMessage(enemy.instance, Context(), EnemyMessage{nullptr, 50, 0}));
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), kBehaviorStateScope | kBehaviorUpdating);
    // The message that was taken left the marks set, so they are cleared by hand to give the next
    // case a known start.
    Context().ClearStateMarks();
    listening.handles = false;
    EXPECT_FALSE(Machine().HandleMessage(enemy.instance, Context(), EnemyMessage{nullptr, 51, 0}));
    EXPECT_EQ(Context().flags & kBehaviorStateScope, 0u) << "as before the message";
    // The counterpart of the case above: with the marks set beforehand, a message that is not
    // taken must leave them set. Together they show that the old value is restored and not simply
    // cleared.
    Context().SetStateMarks();
    EXPECT_FALSE(Machine().HandleMessage(enemy.instance, Context(), EnemyMessage{nullptr, 52, 0}));
    EXPECT_EQ(Context().flags & kBehaviorStateScope, kBehaviorStateScope);
    Context().ClearStateMarks();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Listening hears 50", "Listening hears 51", "Listening hears 52"}));
}

TEST_F(EnemyStateMachineTest, EveryAppliedSwitchIsTracedAndMainSwitchesAreCounted) {
    TestState walk("Walk", 1), aim("Aim", 1);
    aim.upperBody = true;
    enemy.instance->position = qel::Vector3(1.0f, 2.5f, -3.0f);
    // The count runs on across tests, so the check is made against the difference.
    const int64_t before = ENEMY_CountMainSwitches();
    qel::SetTraceSwitch("enemy");
    // The capture has to begin before Apply, which writes the trace lines, and the trace is
    // switched off again before the checks.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Request(0, &walk));
    ASSERT_TRUE(Request(1, &aim));
    Apply();
    const std::string traced = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    EXPECT_NE(traced.find("trace enemy switch ?00 layer 0 (none) -> Walk leaf (none) at 1.0 2.5 -3.0\n"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("trace enemy switch ?00 layer 1 (none) -> Aim leaf (none) at 1.0 2.5 -3.0\n"),
              std::string::npos)
        << traced;
    // Apply carried out two switches, but the one on layer 1 does not count.
    EXPECT_EQ(ENEMY_CountMainSwitches(), before + 1);
}

}  // namespace
