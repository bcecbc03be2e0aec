// The incremental collector: marking from roots, the grey stack and its
// overflow, finalising, sweeping, handles, the free list's runs and deferred
// destruction.
#include <gtest/gtest.h>

#include <vector>

#include "script/garbage_collector.h"
#include "script/script_exec.h"
#include "script/script_sequence.h"

namespace qel {
namespace {

// The tests build small object graphs, run the collector over them whole or in steps, and read
// back what was deleted, which phase it is in and how its node table looks. A fixture makes a
// collector for each test and zeroes the two counters below, which the test objects bump as they
// are finalised and deleted. Roots are locals of the test bodies, so they are gone before
// TearDown, which expects the collector itself to go too.
int g_deleted = 0;
int g_finalised = 0;

class Node : public GCObject {
public:
    // The flags live in the table node, not in the object. The base constructor has run by now, so
    // the node can be looked up here.
    Node() {
        if (GCNode* n = GC_GetNode(GetGCNode())) n->flags |= kGCNodeTraced | kGCNodeFinalised;
    }
    ~Node() override { ++g_deleted; }
    // The raw pointers in children keep nothing alive by themselves. A child survives a collection
    // because this shades it, so taking it out of the vector drops it from the graph.
    void Trace() override {
        for (Node* c : children) ShadeGCObject(c);
    }
    void Finalize() override { ++g_finalised; }
    const char* GetTypeName() const override { return "TestNode"; }
    std::vector<Node*> children;
};

class Collector : public ::testing::Test {
protected:
    void SetUp() override {
        gc = CreateGarbageCollector();
        g_deleted = g_finalised = 0;
    }
    void TearDown() override {
        ReleaseGarbageCollector();
        EXPECT_EQ(GetGarbageCollector(), nullptr) << "objects outlived the test";
    }
    // Runs the current collection to its end in small steps.
    void Finish() {
        // The small budget spreads a collection over many steps. If a sweep ends by starting
        // another collection, the phase is not idle and the loop runs that one through as well.
        while (gc->Step(3) != kGCPhaseIdle) {
        }
    }
    GarbageCollector* gc = nullptr;
};

TEST_F(Collector, UnreachableObjectsGoReachableOnesStay) {
    GCRoot root(new Node);
    auto* kept = new Node;
    root.Get<Node>()->children.push_back(kept);
    new Node;  // garbage
    EXPECT_EQ(gc->GetLiveCount(), 3);
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), 2);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(g_finalised, 1) << "the finalise scan calls Finalize before the sweep deletes";
    root.Release();
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), 0);
}

TEST_F(Collector, ObjectBornWhileMarkingSurvivesThatCollection) {
    GCRoot root(new Node);
    gc->Start();
    gc->Step(1);
    ASSERT_EQ(GC_GetPhase(), kGCPhaseMarking);
    auto* late = new Node;  // reachable from nothing
    Finish();
    EXPECT_EQ(gc->GetLiveCount(), 2) << "born marked";
    // Reading late is valid because the object survived this collection. With its mark gone the
    // next one reclaims it, after which the pointer dangles.
    EXPECT_FALSE(late->IsMarked()) << "the sweep cleared its mark";
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), 1);
}

TEST_F(Collector, HandleOnlyObjectIsReclaimedButItsNodeStaysUntilTheLastHandle) {
    auto* object = new Node;
    // The index is taken now because the collection deletes the object. Afterwards the node can be
    // reached by index alone.
    const uint32_t index = object->GetGCNode();
    GCHandle a(object);
    GCHandle b(object);
    gc->FullCollect();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(a.Get(), nullptr);
    ASSERT_NE(GC_GetNode(index), nullptr);
    EXPECT_TRUE(GC_GetNode(index)->InUse()) << "handles keep the node";
    EXPECT_EQ(GC_GetNode(index)->object, nullptr);
    a.Release();
    EXPECT_TRUE(GC_GetNode(index)->InUse());
    b.Release();
    EXPECT_FALSE(GC_GetNode(index)->InUse());
    EXPECT_EQ(gc->GetLiveCount(), 0);
}

TEST_F(Collector, RootDroppedWhileSweepingStartsAnotherCollection) {
    GCRoot root(new Node);
    for (int i = 0; i < 100; ++i) new Node;  // more than one step of sweeping
    gc->Start();
    while (GC_GetPhase() == kGCPhaseMarking) gc->Step(1);
    ASSERT_EQ(GC_GetPhase(), kGCPhaseSweeping);
    root.Release();
    while (GC_GetPhase() == kGCPhaseSweeping) gc->Step(1);
    EXPECT_EQ(GC_GetPhase(), kGCPhaseMarking) << "a new collection begins as the sweep ends";
    // The 100 loose nodes are gone. The object of the released root was already marked, so it
    // falls to the second collection, which Finish runs to its end.
    EXPECT_EQ(gc->GetLiveCount(), 1) << "the first collection still saw the root";
    Finish();
    EXPECT_EQ(gc->GetLiveCount(), 0);
}

TEST_F(Collector, ChainLongerThanTheGreyStackIsStillMarked) {
    // A root with 600 direct children overflows the 512-entry grey stack; the
    // chain behind the last child is marked by the rescan.
    GCRoot root(new Node);
    Node* tail = nullptr;
    for (int i = 0; i < 600; ++i) {
        auto* child = new Node;
        root.Get<Node>()->children.push_back(child);
        tail = child;
    }
    Node* chain = tail;
    for (int i = 0; i < 600; ++i) {
        auto* next = new Node;
        chain->children.push_back(next);
        chain = next;
    }
    gc->Start();
    Finish();
    EXPECT_EQ(g_deleted, 0);
    // One root, 600 children and 600 chain nodes. Any object lost when the stack overflowed would
    // have been swept and counted in g_deleted.
    EXPECT_EQ(gc->GetLiveCount(), 1201);
    root.Release();
    gc->FullCollect();
    EXPECT_EQ(gc->GetLiveCount(), 0);
}

TEST_F(Collector, OutOfOrderFreesMergeIntoOneRunAndNodesAreReusedLowestFirst) {
    std::vector<Node*> nodes;
    for (int i = 0; i < 6; ++i) nodes.push_back(new Node);
    const uint32_t first = nodes[0]->GetGCNode();
    // Freeing 3, 1 and 5 leaves separate runs, with 5 joined to the free rest of the table. Then 2
    // bridges 1 and 3, 4 bridges that run and 5, and 0 extends the result at its front.
    for (int i : {3, 1, 5, 2, 4, 0}) gc->Destroy(nodes[i]);
    EXPECT_EQ(gc->GetLiveCount(), 0);
    const GCNode* head = GC_GetNode(first);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->RunHead());
    // runEnd is exclusive: it holds the index one past the last free node.
    EXPECT_EQ(head->runEnd, kGCNodeCount) << "the freed nodes joined the table's free run";
    for (uint32_t i = first + 1; i < first + 6; ++i) EXPECT_FALSE(GC_GetNode(i)->RunHead()) << i;
    auto* again = new Node;
    EXPECT_EQ(again->GetGCNode(), first);
    gc->Destroy(again);
}

TEST_F(Collector, SweptGarbageBesideFreeAndLiveNodesIsReusedInIndexOrder) {
    // g garbage, l live, f freed before the collection: garbage runs that
    // start after live nodes, follow free nodes, touch free nodes on both
    // sides, and end the used part of the table.
    const char* pattern = "ggflgggflgfgfflgglggg";
    // The second pass counts on the first having emptied the table, hence the clean-up and the
    // zero count at the end of the loop body.
    for (bool inSteps : {false, true}) {
        SCOPED_TRACE(inSteps ? "in small steps" : "full collection");
        GCRoot root(new Node);
        std::vector<Node*> objects;
        for (const char* c = pattern; *c; ++c) objects.push_back(new Node);
        std::vector<uint32_t> expectFree;
        for (size_t i = 0; pattern[i]; ++i) {
            if (pattern[i] == 'l') root.Get<Node>()->children.push_back(objects[i]);
            // The index must be read before the next line, which destroys the object when the
            // letter is f.
            if (pattern[i] != 'l') expectFree.push_back(objects[i]->GetGCNode());
            if (pattern[i] == 'f') gc->Destroy(objects[i]);
        }
        // The last object is still alive here because the pattern ends in g, not f. The two
        // indices added from here check that allocation carries on into the untouched part once
        // the gaps are filled.
        const uint32_t tail = objects.back()->GetGCNode() + 1;
        expectFree.push_back(tail);
        expectFree.push_back(tail + 1);
        if (inSteps) {
            gc->Start();
            Finish();
        } else {
            gc->FullCollect();
        }
        EXPECT_EQ(gc->GetLiveCount(), 1 + 4);
        // Each run of free nodes is one run: its first node knows where it
        // ends, its last node where it starts (the last run reaches the end of
        // the table).
        const std::vector<uint32_t> freed(expectFree.begin(), expectFree.end() - 2);
        for (size_t i = 0; i < freed.size();) {
            size_t j = i;
            while (j + 1 < freed.size() && freed[j + 1] == freed[j] + 1) ++j;
            // A run that touches the tail has merged with the table's free rest and ends at
            // kGCNodeCount. Any other ends at the next live node: the letters gggf at positions 4
            // to 7 form one run ending at position 8.
            const uint32_t end = freed[j] + 1 == tail ? kGCNodeCount : freed[j] + 1;
            const GCNode* head = GC_GetNode(freed[i]);
            ASSERT_NE(head, nullptr);
            EXPECT_TRUE(head->RunHead()) << freed[i];
            EXPECT_EQ(head->runEnd, end) << freed[i];
            // The walks jump from a run's first node only: inside a run no
            // node may look like the start of one.
            for (size_t k = i + 1; k <= j; ++k) EXPECT_FALSE(GC_GetNode(freed[k])->RunHead()) << freed[k];
            EXPECT_EQ(GC_GetNode(end - 1)->runStart, freed[i]) << freed[i];
            i = j + 1;
        }
        std::vector<Node*> again;
        for (uint32_t expected : expectFree) {
            again.push_back(new Node);
            EXPECT_EQ(again.back()->GetGCNode(), expected);
        }
        for (Node* n : again) gc->Destroy(n);
        root.Get<Node>()->children.clear();
        root.Release();
        gc->FullCollect();
        EXPECT_EQ(gc->GetLiveCount(), 0);
    }
}

TEST_F(Collector, TableGrowsByOneThousandAndTwentyFourNodes) {
    GCRoot root(new Node);
    // Counting starts at 1 because the root object already holds a node, so the loop brings the
    // total to exactly kGCNodeCount.
    for (uint32_t i = 1; i < kGCNodeCount; ++i) root.Get<Node>()->children.push_back(new Node);
    EXPECT_EQ(gc->GetLiveCount(), static_cast<int32_t>(kGCNodeCount));
    // Filling the first kGCNodeCount nodes is enough to make the table grow. The last valid index
    // is then kGCNodeCount + kGCNodeGrowth - 1, and the one after it yields null.
    EXPECT_NE(GC_GetNode(kGCNodeCount + kGCNodeGrowth - 1), nullptr);
    EXPECT_EQ(GC_GetNode(kGCNodeCount + kGCNodeGrowth), nullptr);
    gc->FullCollect();
    EXPECT_EQ(g_deleted, 0);
    root.Release();
    EXPECT_EQ(gc->CollectUntilStable(), 0);
}

TEST_F(Collector, StepStopsAtItsBudget) {
    GCRoot root(new Node);
    for (int i = 0; i < 200; ++i) root.Get<Node>()->children.push_back(new Node);
    gc->Start();
    gc->Step(50);
    EXPECT_EQ(GC_GetPhase(), kGCPhaseMarking) << "50 units cannot trace 201 objects";
    Finish();
}

TEST_F(Collector, TeardownWithLiveObjectsReportsFalse) {
    GCRoot root(new Node);
    // A refused teardown must leave the collector usable, since the fixture still releases it
    // afterwards and expects it to be gone.
    EXPECT_FALSE(gc->Teardown());
    root.Release();
}

// Its destructor bumps the same g_deleted as Node, so a test that mixed both could not tell their
// deletions apart.
class Seq : public ScriptSequence {
public:
    bool IsRunning() const override { return running; }
    void Stop() override { running = false; }
    void Update(float) override {}
    ~Seq() override { ++g_deleted; }
    bool running = true;
};

TEST_F(Collector, SequenceDestroyedDuringAnExecutionWaitsForTheDeferredPass) {
    auto* s = new Seq;
    ScriptExec_EnterExecution(nullptr);
    DestroySequence(s);
    EXPECT_EQ(g_deleted, 0);
    ProcessDeferredDestructions();
    EXPECT_EQ(g_deleted, 0) << "still inside the execution";
    ScriptExec_LeaveExecution();
    // The same call did nothing a moment ago. It deletes now because the execution was left in
    // between.
    ProcessDeferredDestructions();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(gc->GetLiveCount(), 0);
}

using CollectorDeath = Collector;

TEST_F(CollectorDeath, RootCountOverflowIsFatal) {
    // The block runs in a child process, so the exit does not end the test run or touch this
    // process's collector. Rooting one object 8192 times must be fatal by the last Assign, and the
    // empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            auto* n = new Node;
            std::vector<GCRoot> roots(8192);
            for (auto& r : roots) r.Assign(n);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace qel
