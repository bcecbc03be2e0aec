// The enemy frame drive: the behaviour chains' exit and enter walks stop on a
// chain that never reaches the root, the frame runs the chain release, the
// switches and both update passes in order, and the flying mover's frame.
#include "ai/enemy_frame_drive.h"

#include <gtest/gtest.h>

#include "platform/nav/nav_mover.h"

#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_handlers.h"
#include "ai/state/enemy_state_machine.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"

namespace {

// Both logging classes below append here. PassState's overrides are const and cannot count in a
// member, so a namespace-level log lets a test read one sequence. SetUp empties it, which keeps
// each test's counts its own.
std::vector<std::string> g_log;

// A behaviour that logs its activation and exit.
class LogBehavior final : public EnemyBehavior {
public:
    explicit LogBehavior(const char* behaviorName) : name(behaviorName) {}
    void Activate(Instance*, EnemyBehavior*, bool newlyActive) override {
        g_log.push_back(std::string("enter ") + name + (newlyActive ? " new" : " again"));
    }
    // The leaving mark is written into the log line but not compared; the chain test looks at how
    // many lines there are, so one line per call is what matters here.
    bool Exit(Instance*, EnemyBehavior*, bool, bool, EnemyBehavior*, bool leaving) override {
        g_log.push_back(std::string("exit ") + name + (leaving ? " leaving" : " staying"));
        return true;
    }
    const char* name;
};

// A state that logs its passes.
struct PassState final : EnemyState {
    PassState() : EnemyState("Pass", 0) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {
        g_log.push_back("enter");
    }
    void PreUpdate(Instance*, int32_t) const override { g_log.push_back("pre-update"); }
    void Update(Instance*, int32_t) const override { g_log.push_back("update"); }
};
// The state machine's slots hold plain pointers to states, so this one lives at namespace scope
// and outlasts the enemies whose slots point at it.
const PassState kPass;

class EnemyFrameDrive : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }

    EnemyTestObject object{datagen::DemoEnemyData()};
    // Members are built before SetUp runs, so the comma expression is what puts the pool's setup
    // ahead of the enemy's construction. The object is declared first because the enemy is built
    // from it and must be destroyed before it.
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyLineCapture capture;
    std::vector<std::string>& lines = EnemyLineCapture::Lines();
};

TEST_F(EnemyFrameDrive, AChainThatNeverReachesTheRootStopsAfterTheTreesNodeCount) {
    EnemyBehavior_Root root;
    LogBehavior a{"a"}, b{"b"};
    // b and a point at each other: a walk up from b would never end.
    b.lastChildOrParent = &a;
    a.lastChildOrParent = &b;
    Context().root = &root;
    // The count bounds the walk although two behaviours exist: starting at b it visits b, a, b, a
    // and stops, which gives the four log lines expected below.
    Context().nodeCount = 4;
    Context().ExitChain(enemy.instance, &b, nullptr);
    EXPECT_EQ(g_log.size(), 4u);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("does not reach the root"), std::string::npos) << lines.back();
    EXPECT_EQ(Context().activeLeaf, nullptr);
    // Both logs are emptied so that the second half measures EnterChain alone; lines left by the
    // exit walk would satisfy its checks by themselves.
    g_log.clear();
    lines.clear();
    Context().EnterChain(enemy.instance, &b);
    EXPECT_EQ(g_log.size(), 4u);
    EXPECT_FALSE(lines.empty());
    // root, a and b are locals while the context belongs to the fixture and lives longer, so its
    // pointers to them are cleared before they go out of scope.
    Context().root = nullptr;
    Context().activeLeaf = nullptr;
}

TEST_F(EnemyFrameDrive, AFrameAppliesTheSwitchThenRunsBothPassesWithTheMarksSet) {
    EnemyStateMachine& machine = enemy.block->stateMachine;
    // The pending slot is filled directly, without a request, so the frame itself has to carry out
    // the switch. Had the switch come after the passes, "enter" would not be first in the log.
    machine.pending[0] = &kPass;
    machine.pendingPriority[0] = 0;
    ENEMY_Process(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter", "pre-update", "update"}));
    EXPECT_TRUE(machine.IsInState(0, "Pass"));
    EXPECT_EQ(Context().flags & (kBehaviorStateScope | kBehaviorUpdating), 0u) << "cleared after the update pass";
    machine.current[0] = nullptr;
}

TEST(EnemyMover3D, ThePoseCrossesTheQuarterTurnBothWays) {
    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    Mover3D* mover = NAVKIT_CreateMover3D(nullptr, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
    ASSERT_NE(mover, nullptr);
    // The block borrows the mover: the test created it, and at the end it takes the pointer back
    // out of the block before destroying the mover.
    enemy.block->mover = mover;
    enemy.instance->rotation = qel::Vector3(0.0f, 0.0f, 0.5f);
    enemy.instance->position = qel::Vector3(1.0f, 2.0f, 3.0f);
    // With moverDrives not yet set by the test, the pose goes from the instance to the mover.
    // After it is set to 1 the same call carries the pose the other way.
    ENEMY_UpdateMover3D(enemy.instance);
    float at[3];
    mover->GetPosition(at);
    EXPECT_FLOAT_EQ(at[0], 1.0f);
    EXPECT_TRUE(mover->IsIdle()) << "placed where the enemy stands";
    // Handed back while the mover drives: the rotation it came with.
    enemy.instance->rotation = qel::Vector3();
    enemy.instance->position = qel::Vector3();
    enemy.block->moverDrives = 1;
    ENEMY_UpdateMover3D(enemy.instance);
    EXPECT_NEAR(enemy.instance->rotation.z, 0.5f, 1e-5f);
    EXPECT_NEAR(enemy.instance->rotation.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(enemy.instance->position.z, 3.0f);
    enemy.block->mover = nullptr;
    NAVKIT_DestroyMover3D(mover);
}

}  // namespace
