// The evaluation of an enemy's tree and its active chain: candidates ranked
// by priority, entered or updated as the chain says, state requests
// attributed to the behaviour that made them, the chain committed when the
// main-layer switch is applied, left when the state ends by itself or a
// state is requested outside any behaviour; and the behaviour process that
// runs the evaluation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_process.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_process.h"
#include "ai/state/enemy_state_machine.h"
#include "datagen/demo_enemy.h"

namespace {

std::vector<std::string> g_log;

struct PlainState final : EnemyState {
    explicit PlainState(const char* stateName) : EnemyState(stateName, 1) {}
    void Enter(Instance*, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const override {}
};
const PlainState kFire("Fire"), kReload("Reload");

// A behaviour whose answers are settable; it logs the calls the chain gets
// and may run an action from Enter or Update.
class Node final : public EnemyBehavior {
public:
    Node(const char* nodeName, int32_t staticPriority = 1) : name(nodeName) {
        priority = staticPriority;
        activePriority = staticPriority;
    }
    int32_t GetPriority(Instance*) override { return candidatePriority; }
    int32_t GetActivePriority(Instance*) override { return activeCandidatePriority; }
    bool CanEnter(Instance*) override { return canEnter; }
    void Enter(Instance*) override {
        g_log.push_back(std::string("Enter ") + name);
        if (onEnter) onEnter();
    }
    void Update(Instance*) override {
        g_log.push_back(std::string("Update ") + name);
        if (onUpdate) onUpdate();
    }
    void Activate(Instance*, EnemyBehavior*, bool newlyActive) override {
        g_log.push_back(std::string("Activate ") + name + (newlyActive ? " new" : ""));
    }
    bool Exit(Instance*, EnemyBehavior*, bool stateEnded, bool stateEndedFlag, EnemyBehavior* newLeaf,
              bool leaving) override {
        g_log.push_back(std::string("Exit ") + name + (leaving ? " leaving" : "") + (stateEnded ? " ended" : "") +
                        (stateEndedFlag ? " flagged" : "") + (newLeaf == nullptr ? " to none" : ""));
        return exitResult;
    }
    const char* name;
    int32_t candidatePriority = -2;
    int32_t activeCandidatePriority = -2;
    bool canEnter = true;
    bool exitResult = true;
    std::function<void()> onEnter, onUpdate;
};

class EnemyBehaviorEvaluation : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override {
        Context().root = nullptr;
        Context().activeLeaf = Context().committedLeaf = Context().pendingStateOwner = nullptr;
        Machine().current[0] = nullptr;
    }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }
    // Linked as a built tree is: child lists and parent links.
    static void Append(EnemyBehavior* parent, EnemyBehavior* child) {
        EnemyBehavior** end = &parent->firstChild;
        while (*end != nullptr) end = &(*end)->nextSibling;
        *end = child;
        child->lastChildOrParent = parent;
    }
    void Tree(int32_t nodes) {
        root.lastChildOrParent = nullptr;
        Context().root = &root;
        Context().nodeCount = nodes;
    }
    std::function<void()> Requests(const EnemyState* state) {
        return [this, state] { Machine().RequestMainState(enemy.instance, Context(), state, nullptr, 0); };
    }
    // The enemy's frame as far as the chain goes.
    void Frame() {
        Context().CheckRequestWithoutBehavior(enemy.instance);
        Machine().ApplyPendingSwitches(enemy.instance, Context());
    }

    EnemyTestObject object{datagen::DemoEnemyData()};
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    EnemyBehavior_Root root;
};

TEST_F(EnemyBehaviorEvaluation, CandidatesAreRankedByAnExchangeSortAndMinusOneIsNoCandidate) {
    Node a{"A", 5}, b{"B", 5}, c{"C", 7}, d{"D", 9};
    d.candidatePriority = -1;
    for (Node* n : {&a, &b, &c, &d}) Append(&root, n);
    Tree(5);
    EnemyBehaviorTreeContext::Candidate out[kBehaviorMaxChildren];
    ASSERT_EQ(Context().CollectBehaviorCandidates(&root, enemy.instance, out, true), 3);
    EXPECT_EQ(out[0].behavior, &c);
    EXPECT_EQ(out[1].behavior, &b) << "A5, B5, C7 sorts to C7, B5, A5";
    EXPECT_EQ(out[2].behavior, &a);
    EXPECT_EQ(out[0].priority, 7) << "-2 stands for the static priority";
    // The walk enters the first that may run; D is never entered.
    c.canEnter = false;
    d.canEnter = true;
    Context().Evaluate(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enter B"}));
}

TEST_F(EnemyBehaviorEvaluation, ALeafThatRequestsNothingIsEnteredAgainAtTheNextEvaluation) {
    Node a{"A"}, b{"B"};
    Append(&root, &a);
    Append(&a, &b);
    Tree(3);
    const int64_t before = ENEMY_CountEvaluations();
    Context().Evaluate(enemy.instance);
    Frame();
    Context().Evaluate(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enter A", "Enter B", "Enter A", "Enter B"}));
    EXPECT_EQ(Context().committedLeaf, nullptr);
    EXPECT_EQ(ENEMY_CountEvaluations(), before + 2);
    // A composite whose children all refuse lets its next sibling try.
    Node c{"C", 0};
    Append(&root, &c);
    Tree(4);
    b.canEnter = false;
    g_log.clear();
    Context().Evaluate(enemy.instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enter A", "Enter C"}));
}

TEST_F(EnemyBehaviorEvaluation, ARequestFromUpdateKeepsTheChainAndOneFromEnterCommitsItAgain) {
    Node a{"A"}, b{"B"};
    Append(&root, &a);
    Append(&a, &b);
    Tree(3);
    b.onEnter = Requests(&kFire);
    b.onUpdate = Requests(&kFire);
    Context().Evaluate(enemy.instance);
    EXPECT_EQ(Context().pendingStateOwner, &b);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enter A", "Enter B", "Activate B new", "Activate A new"}));
    EXPECT_EQ(Context().committedLeaf, &b);
    EXPECT_EQ(Context().activeLeaf, &b);
    // On the chain: updated, and its request changes nothing of the chain.
    g_log.clear();
    Context().Evaluate(enemy.instance);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Update A", "Update B"}));
    // The same request made from Enter (here: with the chain empty again)
    // leaves and activates the chain again.
    g_log.clear();
    Context().currentBehavior = &b;
    Machine().RequestMainState(enemy.instance, Context(), &kFire, nullptr, 0);
    Context().currentBehavior = nullptr;
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Exit B", "Exit A", "Activate B new", "Activate A new"}));
}

TEST_F(EnemyBehaviorEvaluation, AStateRequestedOutsideAnyBehaviourEmptiesTheChain) {
    Node a{"A"}, b{"B"};
    Append(&root, &a);
    Append(&a, &b);
    Tree(3);
    b.onEnter = Requests(&kFire);
    Context().Evaluate(enemy.instance);
    Frame();
    ASSERT_EQ(Context().committedLeaf, &b);
    g_log.clear();
    // Code outside every behaviour asks for a state.
    ASSERT_TRUE(Machine().RequestMainState(enemy.instance, Context(), &kReload, nullptr, 0));
    EXPECT_EQ(Context().stateRequestedWithoutBehavior, 1);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Exit B leaving to none", "Exit A leaving to none"}));
    EXPECT_EQ(Context().committedLeaf, nullptr);
    EXPECT_EQ(Context().activeLeaf, nullptr);
    EXPECT_EQ(Context().stateRequestedWithoutBehavior, 0);
    EXPECT_TRUE(Machine().IsInState(0, "Reload"));
}

TEST_F(EnemyBehaviorEvaluation, AStateThatEndsWithItsFlagExitsTheChainUntilOneSaysStop) {
    Node combat{"Combat"}, ranged{"RangedCombat"}, attack{"Attack"};
    Append(&root, &combat);
    Append(&combat, &ranged);
    Append(&ranged, &attack);
    Tree(4);
    attack.onEnter = Requests(&kFire);
    Context().Evaluate(enemy.instance);
    Frame();
    g_log.clear();
    combat.exitResult = false;
    Context().NotifyStateEnded(enemy.instance, true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Exit Attack leaving ended flagged to none",
                                               "Exit RangedCombat leaving ended flagged to none",
                                               "Exit Combat leaving ended flagged to none"}));
    EXPECT_EQ(Context().committedLeaf, nullptr);
    EXPECT_EQ(Context().activeLeaf, &combat) << "the node that said stop stays active";
}

// Every Exit says go on, so the walk reaches the root and the chain entered
// again is newly active all the way up.
TEST_F(EnemyBehaviorEvaluation, FromAttackToReloadOnlyTheLeafLeaves) {
    Node combat{"Combat"}, ranged{"RangedCombat"}, reload{"Reload", 80}, attack{"Attack", 50};
    Append(&root, &combat);
    Append(&combat, &ranged);
    Append(&ranged, &reload);
    Append(&ranged, &attack);
    Tree(5);
    reload.candidatePriority = -1;
    attack.onEnter = Requests(&kFire);
    Context().Evaluate(enemy.instance);
    Frame();
    ASSERT_EQ(Context().committedLeaf, &attack);
    g_log.clear();
    reload.candidatePriority = -2;
    reload.onEnter = Requests(&kReload);
    Context().Evaluate(enemy.instance);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Update Combat", "Update RangedCombat", "Enter Reload", "Exit Attack leaving",
                                               "Exit RangedCombat", "Exit Combat", "Activate Reload new",
                                               "Activate RangedCombat new", "Activate Combat new"}));
    EXPECT_EQ(Context().committedLeaf, &reload);
    // An ancestor that stays (its Exit says stop) is not newly active.
    g_log.clear();
    ranged.exitResult = false;
    reload.activeCandidatePriority = -1;
    Context().Evaluate(enemy.instance);
    Frame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Update Combat", "Update RangedCombat", "Enter Attack", "Exit Reload leaving",
                                               "Exit RangedCombat", "Activate Attack new", "Activate RangedCombat",
                                               "Activate Combat"}));
    EXPECT_EQ(Context().committedLeaf, &attack);
}

// A block built: its behaviour process listed, no tree, nothing pending, the
// records cleared.
TEST_F(EnemyBehaviorEvaluation, TheBehaviourProcessIsListedOnceBuiltAndEvaluatesItsEnemy) {
    EXPECT_EQ(enemy.block->behaviorProcess.list, FindEnemyProcessList("Behavior", 1));
    EXPECT_FLOAT_EQ(enemy.block->behaviorProcess.cost, 1.0f);
    EXPECT_EQ(Context().owner, enemy.instance);
    EXPECT_EQ(Context().messageList.DataWord(), 2u) << "the list's first allocation tag";
    EXPECT_EQ(Machine().pendingPriority[0], -1);
    EXPECT_EQ(Machine().pendingPriority[1], -1);
    EXPECT_EQ(Machine().lastUpdateTime, EnemyGameTime());
    EXPECT_EQ(enemy.block->moveBy.mode, 0);
    EXPECT_EQ(enemy.block->moveBy.started, 0);
    EXPECT_EQ(enemy.block->difficulty.set, 1);
    EXPECT_EQ(enemy.block->navLayer.owner.Get(), enemy.instance);
    EXPECT_EQ(enemy.block->owner.Get(), enemy.instance);
    // A new block holds no tree: a turn evaluates nothing.
    const int64_t before = ENEMY_CountEvaluations();
    enemy.block->behaviorProcess.Update();
    EXPECT_EQ(ENEMY_CountEvaluations(), before);
    Node a{"A"};
    Append(&root, &a);
    Tree(2);
    enemy.block->behaviorProcess.Update();
    EXPECT_EQ(ENEMY_CountEvaluations(), before + 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Enter A"}));
}

}  // namespace
