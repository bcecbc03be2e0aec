// The enemy process scheduler: the lists' round robin under their budgets,
// registration, removal and compaction, the run interval, the phases' run
// order and the camera-distance turns.
#include "ai/enemy_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/game_time.h"
#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"

namespace {

// Runs enemy process lists filled with small recording processes and compares the ids they log
// with the order expected. Recorders append to this shared log as they are updated, and the
// fixture's Ran() hands the log over and empties it, so the runs made between two calls are judged
// together. The fixture starts from a fresh pool, an empty log and one live owner; the phase and
// camera tests have no fixture and prepare the pool and the log themselves. Lists are driven
// directly through Run(), except in the phase test, which also goes through registration by name.
std::vector<int32_t> g_ran;

struct Recorder : EnemyProcess {
    // The cost is assigned in the body because it is a member of the base, which a derived
    // initializer list cannot name.
    Recorder(Instance* owner, int32_t id, float c = 1.0f) : EnemyProcess(owner), id(id) { cost = c; }
    void Update() override { g_ran.push_back(id); }
    int32_t id;
};

class EnemyProcessLists : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool must be set up before the Alloc below, which takes its record from it.
        INSTANCE_InitPool();
        g_ran.clear();
        owner = INSTANCE_Alloc();
    }
    // n processes of cost 1 in `list`, ids 0 .. n-1.
    std::vector<std::unique_ptr<Recorder>> Fill(EnemyProcessList& list, int32_t n) {
        // The list is given raw pointers, so the processes live behind unique_ptr: growing this
        // vector moves the pointers but not the processes. The caller must hold the result for as
        // long as the list is to run them.
        std::vector<std::unique_ptr<Recorder>> out;
        for (int32_t i = 0; i < n; ++i) {
            out.push_back(std::make_unique<Recorder>(owner, i));
            EXPECT_TRUE(list.Add(out.back().get()));
        }
        return out;
    }
    // Returns the ids logged since the last call and clears the log. Some tests call it just for
    // the clearing, so that the next comparison sees one run alone.
    std::vector<int32_t> Ran() {
        std::vector<int32_t> out = g_ran;
        g_ran.clear();
        return out;
    }
    Instance* owner = nullptr;
};

TEST_F(EnemyProcessLists, RoundRobinUnderTheBudget) {
    {
        EnemyProcessList empty("t", -1, 5.0f);
        // With nothing to visit, the run must return at once and leave the cursor on slot 0.
        empty.Run();
        EXPECT_TRUE(Ran().empty());
        EXPECT_EQ(empty.cursor, 0);
    }
    {
        // An unlimited budget visits each once and stops where it started.
        EnemyProcessList all("t", -1, kEnemyProcessUnlimitedBudget);
        auto processes = Fill(all, 5);
        all.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
        all.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    }
    {
        // Budget 6 with 20 ready: six a frame, the next frame after the last.
        EnemyProcessList six("t", -1, 6.0f);
        auto processes = Fill(six, 20);
        six.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        six.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{6, 7, 8, 9, 10, 11}));
        // Two runs are read together here: the third takes 12 to 17, and the fourth takes 18 and
        // 19, wraps, and goes on with 0 to 3 inside the same budget of 6.
        six.Run();
        six.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{12, 13, 14, 15, 16, 17, 18, 19, 0, 1, 2, 3}));
    }
    {
        // Budget 5 with three of cost 1: all three, then the loop is back at
        // its start.
        EnemyProcessList five("t", -1, 5.0f);
        // The three cost 3 in all, so 2 of the budget is left when the loop is back at its start.
        // The remainder must not buy a second visit in the same run.
        auto processes = Fill(five, 3);
        five.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{0, 1, 2}));
    }
    {
        // A costly process still runs on what is left; the overdraft is not
        // carried.
        EnemyProcessList one("t", -1, 1.0f);
        // With budget 1 the first run starts heavy, as something is left, and ends 3 overdrawn.
        // The second starts from a full 1 again and runs light; had the -3 been carried, it would
        // have had -2 and run nothing.
        Recorder heavy(owner, 7, 4.0f), light(owner, 8, 1.0f);
        one.Add(&heavy);
        one.Add(&light);
        one.Run();
        one.Run();
        EXPECT_EQ(Ran(), (std::vector<int32_t>{7, 8}));
    }
}

TEST_F(EnemyProcessLists, AProcessWhoseOwnerIsGoneIsPassedOverFree) {
    EnemyProcessList one("t", -1, 1.0f);
    Instance* gone = INSTANCE_Alloc();
    // Both processes cost 1 and the budget is 1. Live can run in the same turn only if passing
    // over dead takes nothing from the budget.
    Recorder dead(gone, 1), live(owner, 2);
    one.Add(&dead);
    one.Add(&live);
    gone->serial = 0;   // the record was given back
    one.Run();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{2}));
    EXPECT_EQ(dead.list, &one) << "it stays in its slot";
}

TEST_F(EnemyProcessLists, AddMovesRemoveOnlyTakesItsOwn) {
    EnemyProcessList a("a", -1, 1.0f), b("b", -1, 1.0f);
    Recorder p(owner, 1);
    EXPECT_TRUE(a.Add(&p));
    // Adding a process to the list that already holds it succeeds without taking a second slot, so
    // both the count and the end stay at 1.
    EXPECT_TRUE(a.Add(&p)) << "already held here";
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a.end, 1);
    // Removing through a list that does not hold the process must change nothing: it stays in a,
    // and a is not marked as having holes.
    b.Remove(&p);
    EXPECT_EQ(p.list, &a);
    EXPECT_EQ(a.flags, 0u);
    // Adding to another list takes the process out of the first. The old slot is left as a hole
    // and flagged, not closed on the spot.
    EXPECT_TRUE(b.Add(&p));
    EXPECT_EQ(p.list, &b);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.flags & EnemyProcessList::kFlagHoles, EnemyProcessList::kFlagHoles);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(p.listPosition, 0);
}

TEST_F(EnemyProcessLists, AFullListRefusesUntilItsRunCompactsIt) {
    auto list = std::make_unique<EnemyProcessList>("t", -1, 1.0f);
    auto processes = Fill(*list, EnemyProcessList::kSlots);
    Recorder late(owner, -1);
    EXPECT_FALSE(list->Add(&late));
    // Removing frees a slot in the middle, but the end still stands at the last slot, so a new
    // process has nowhere to go until a run closes the gap.
    list->Remove(processes[10].get());
    EXPECT_FALSE(list->Add(&late)) << "the hole closes only when the list runs";
    // The budget of 1 limits the processes run, not the compaction, which has closed the hole by
    // the time this returns. The free slot is then the last one, where late lands.
    list->Run();
    EXPECT_TRUE(list->Add(&late));
    EXPECT_EQ(late.listPosition, EnemyProcessList::kSlots - 1);
    processes.clear();
}

TEST_F(EnemyProcessLists, CompactionKeepsTheOrderAndResumesAtTheCursorsProcess) {
    EnemyProcessList list("t", -1, 2.0f);
    auto processes = Fill(list, 5);
    list.Run();   // 0, 1; the cursor is on 2
    Ran();
    list.Remove(processes[2].get());
    list.Run();   // compacts: 0 1 3 4, resuming at 3, the next after the hole
    EXPECT_EQ(Ran(), (std::vector<int32_t>{3, 4}));
    // Compaction has to renumber what it shifts: process 3 moves from slot 3 to 2 and process 4
    // from slot 4 to 3, and listPosition must follow.
    for (int32_t slot = 0; slot < list.end; ++slot) EXPECT_EQ(list.At(slot)->listPosition, slot);
    EXPECT_EQ(list.end, 4);
    // A hole at the last slot under the cursor wraps to the first.
    list.Run();   // 0, 1
    list.Run();   // 3, 4: the cursor is at the end
    Ran();
    // Process 4 sits in slot 3 since the compaction. The cursor is then put on that slot by hand,
    // so the run meets a hole with no process after it and has to resume at slot 0.
    list.Remove(processes[4].get());
    list.cursor = 3;
    list.Run();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{0, 1}));
}

TEST_F(EnemyProcessLists, TheRunIntervalSpreadsTheListOverItsBudget) {
    g_enemyTime = GameTime{0, 1000};
    EnemyProcessList six("t", -1, 6.0f);
    // The sum is 12 / 6 + 0.99 = 2.99, cut to 2 whole turns. The 0.99 rounds a partial turn up: a
    // cost of 13 would give 3.15 and so 3.
    auto processes = Fill(six, 12);   // 12 x 1 / 6 + 0.99: two turns
    six.Run();
    EXPECT_FLOAT_EQ(processes[0]->runInterval, 2.0f);
    // The next run is the current enemy time plus the interval, 1000 + 2.
    EXPECT_EQ(processes[0]->nextRun, (GameTime{0, 1002}));
    EnemyProcessList unlimited("u", -1, kEnemyProcessUnlimitedBudget);
    // Even a list whose total cost is zero gives an interval of one turn, not zero.
    Recorder free(owner, 1, 0.0f);
    unlimited.Add(&free);
    unlimited.Run();
    EXPECT_FLOAT_EQ(free.runInterval, 1.0f);
}

TEST(EnemyProcessPhases, TheFifteenListsRunInThePhasesOrder) {
    const std::vector<std::vector<std::string>> expected = {
        {"FirstThings"},
        {"Combat", "Init", "Behavior", "TacticTracker", "Sense", "Targeting", "AddSenses", "OnScreen"},
        {"ProxyAdjust"},
        {"Turn", "PatrolPath", "PositionTracker", "Route", "Ground"},
    };
    for (int32_t phase = 0; phase < kEnemyProcessPhases; ++phase) {
        std::vector<std::string> names;
        // Follows the phase's chain from its head, so the comparison covers the order of the lists
        // as well as their names.
        for (EnemyProcessList* list = EnemyProcessPhaseHead(phase); list != nullptr; list = list->next)
            names.push_back(list->name);
        EXPECT_EQ(names, expected[phase]) << phase;
    }
    const std::pair<const char*, float> budgets[] = {{"Sense", 6.0f}, {"OnScreen", 5.0f}, {"Init", 1.0f},
                                                     {"Combat", kEnemyProcessUnlimitedBudget}};
    for (const auto& [name, budget] : budgets) EXPECT_EQ(FindEnemyProcessList(name, 1)->budget, budget) << name;
    EXPECT_EQ(FindEnemyProcessList("Ground", 3)->budget, 5.0f);
    EXPECT_EQ(FindEnemyProcessList("ground", 3), nullptr) << "names compare exactly";
    EXPECT_EQ(FindEnemyProcessList("Ground", 1), nullptr) << "another phase's list";
    INSTANCE_InitPool();
    Recorder p(INSTANCE_Alloc(), 1);
    // Ground belongs to phase 3, so asking for it in phase 1 must fail and leave the process in no
    // list.
    EXPECT_FALSE(RegisterEnemyProcess(nullptr, &p, "Ground", 1));
    EXPECT_FALSE(p.IsListed());
    EXPECT_TRUE(RegisterEnemyProcess(nullptr, &p, "Turn", 3));
    g_ran.clear();
    // Running the phase reaches the process through the list it was registered in; the log is
    // cleared first so that it holds this run alone.
    RunProcessPhase(3);
    EXPECT_EQ(g_ran, (std::vector<int32_t>{1}));
}

// Turns the camera-distance process takes out of `turns` offered, standing
// `distance` from the camera.
int32_t RunsAt(float distance, EnemyCameraDistPrioritizedProcess& process, Instance* owner, int32_t turns) {
    owner->position = qel::Vector3(distance, 0.0f, 0.0f);
    // The budget is unlimited, so a turn without an update can only come from the process's own
    // distance check.
    EnemyProcessList list("t", -1, kEnemyProcessUnlimitedBudget);
    list.Add(&process);
    g_ran.clear();
    for (int32_t i = 0; i < turns; ++i) list.Run();
    // The list ends with this function while the process goes on to further calls, so it is taken
    // out first. Its skipCounter carries over between calls.
    list.Remove(&process);
    return static_cast<int32_t>(g_ran.size());
}

struct FarRecorder : EnemyCameraDistPrioritizedProcess {
    using EnemyCameraDistPrioritizedProcess::EnemyCameraDistPrioritizedProcess;
    // Only the number of entries is counted, so the value logged does not matter.
    void Update() override { g_ran.push_back(0); }
};

TEST(EnemyCameraDistance, FarEnemiesSkipTurnsByBand) {
    INSTANCE_InitPool();
    // The identity transform puts the camera at the origin, so the x coordinate set in RunsAt is
    // the distance itself.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    Instance* owner = INSTANCE_Alloc();
    // Beyond 9481.5 one turn is skipped between updates, and beyond 31605 two are: 12000 gives 3
    // updates in 6 turns and 40000 gives 2.
    FarRecorder grounding(owner, 9481.5f, 31605.0f, 1, 2);
    EXPECT_EQ(RunsAt(12000.0f, grounding, owner, 6), 3) << "every second turn";
    // A count left from the first distance would shift which turns are skipped at the second.
    grounding.skipCounter = 0;
    EXPECT_EQ(RunsAt(40000.0f, grounding, owner, 6), 2) << "every third turn";
    FarRecorder behaviour(owner);
    // With the default limits a distance past the last one falls back to band 0, which skips
    // nothing. The farther enemy thus runs on all 6 turns, and the one at 10000 on 3.
    EXPECT_EQ(behaviour.GetDistanceBand(owner), 0) << "40000 lies beyond the last limit";
    EXPECT_EQ(RunsAt(40000.0f, behaviour, owner, 6), 6);
    EXPECT_EQ(RunsAt(10000.0f, behaviour, owner, 6), 3);
}

}  // namespace
