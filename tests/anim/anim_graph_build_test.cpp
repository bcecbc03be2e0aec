// Graphs built from data: the node factory, pipeline graphs and their ports,
// state graphs with their transitions and blends, and data that must be
// skipped or refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_node_factory.h"
#include "anim/anim_pipeline_graph.h"
#include "anim/anim_pose.h"
#include "anim/anim_state_graph.h"
#include "core/memory/allocator.h"
#include "render/backend/model.h"

namespace {

using qel::AnimPipelineGraph;
using qel::AnimStateGraph;
using qel::IAnimGraphNode;

// A leaf for tests: one pose output; it records what reaches it and writes
// its id into bone 0's translation x.
class Leaf : public qel::AnimPipelineNode {
public:
    // The id doubles as the leaf's visible output, so a pose value tells a test which leaves
    // contributed and with what weight.
    Leaf(AnimGraphPlayer* p, float id_) : AnimPipelineNode(p), id(id_) {}
    float GetRemainingTime(const AnimTimeQuery&) override { return remaining; }
    void Update(const AnimUpdateContext& c) override { stepped += c.timeStep; }
    void Evaluate(const AnimEvalContext& c) override {
        // A context without a pose or without bone storage is accepted and leaves nothing changed.
        if (c.pose == nullptr || c.pose->bones == nullptr) return;
        AnimPose mine;
        mine.AllocateBones();
        mine.Reset(1.0f);
        mine.bones[0].translation.x = id;
        mine.rootTranslation.x = id;
        mine.written = 1;
        // The leaf adds its pose by the context's weight instead of overwriting, so contributions
        // sum up: ids 1 and 3 at weight 0.5 each give x 2.
        c.pose->Blend(mine, c.model, kAnimBlendAdd, c.boneRanges, c.weight);
        // The bones of the local pose were allocated above and are given back by hand on the way
        // out.
        mine.FreeBones();
    }
    // Counts each message but claims only 42, which lets a test tell being offered a message from
    // handling it.
    bool HandleMessage(Instance*, int32_t message, uint32_t, AnimTransitionParams*) override {
        ++messages;
        return message == 42;
    }
    void Deactivate(Instance*) override { ++deactivations; }
    void Activate(Instance*, float start, uint32_t) override {
        ++activations;
        startTime = start;
    }
    float id;
    // A startTime of -1 means not yet activated; the tests set remaining directly to see whose
    // answer a graph passes on.
    float remaining = kAnimNoTime, stepped = 0.0f, startTime = -1.0f;
    int32_t activations = 0, deactivations = 0, messages = 0;
};

// Leaves in the order they were built, so gLeaves[1] is the second leaf of a graph. The pointers
// are borrowed: the graph deletes its nodes, and the list must be cleared before the next graph is
// looked at by index.
std::vector<Leaf*> gLeaves;

IAnimGraphNode* CreateLeaf(AnimGraphPlayer* p, const char*, const AnimNodeEntry* e) {
    float id = 0.0f;
    // The node's data is one float, the id; a node without data gets id 0.
    if (e->data.Get() != nullptr) std::memcpy(&id, e->data.Get(), 4);
    auto* n = new Leaf(p, id);
    n->AddOutputSocket(new qel::AnimOutputSocket(n, kAnimValuePose));
    gLeaves.push_back(n);
    return n;
}
const char kLeafName[] = "test\\Leaf.dtp";
// Registered during static initialization, before a test runs, so the builder can find the leaf by
// its name.
const AnimNodeRegistrar gRegisterLeaf(kLeafName, CreateLeaf);

// Graph data in one arena block, so every reference is a Ref32.
struct Blob {
    // Start of the arena. It is zeroed once, and the helpers rely on that: a field they do not set
    // reads as 0 or as an empty reference.
    uint8_t* base;
    size_t used = 0;
    Blob() {
        base = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSize, qel::kMemTagMisc));
        std::memset(base, 0, kSize);
    }
    ~Blob() { qel::GetDefaultAllocator()->Free(base); }
    // Hands out the next n objects at a 16-byte boundary without running constructors: with 20
    // bytes used the next block starts at 32. Blocks are not returned singly; the destructor frees
    // the whole arena.
    template <class T>
    T* New(size_t n = 1) {
        used = (used + 15) & ~size_t{15};
        T* p = reinterpret_cast<T*>(base + used);
        used += sizeof(T) * n;
        return p;
    }
    const char* Text(const char* s) {
        // The name is copied with its terminator into the arena, because a Ref32 must point there
        // and not at a string literal.
        char* p = New<char>(std::strlen(s) + 1);
        std::strcpy(p, s);
        return p;
    }
    static constexpr size_t kSize = 1 << 16;

    // A pipeline graph of leaves with the given ids, one pose output port fed by `feeding`.
    AnimPipelineData* Pipeline(std::vector<float> ids, std::vector<AnimConnection> connections, uint32_t outputs = 1,
                               std::vector<AnimPortDesc> inputs = {}) {
        auto* g = New<AnimPipelineData>();
        g->nodeCount = static_cast<uint32_t>(ids.size());
        // One element more than needed, here and for the other arrays, so that an empty list still
        // gets storage of its own.
        auto* nodes = New<AnimNodeEntry>(ids.size() + 1);
        for (size_t i = 0; i < ids.size(); ++i) {
            nodes[i].kind = kAnimNodeFactory;
            nodes[i].name = qel::Ref32<void>(const_cast<char*>(Text(kLeafName)));
            // The id lives in the arena as the node's data, where CreateLeaf picks it up when the
            // graph is built.
            float* id = New<float>();
            *id = ids[i];
            nodes[i].data = qel::Ref32<void>(id);
        }
        g->nodes = qel::Ref32<AnimNodeEntry>(nodes);
        g->connectionCount = static_cast<uint32_t>(connections.size());
        auto* c = New<AnimConnection>(connections.size() + 1);
        std::copy(connections.begin(), connections.end(), c);
        g->connections = qel::Ref32<AnimConnection>(c);
        // The output descriptions stay zeroed; tests here describe input ports alone.
        auto* out = New<AnimPortDesc>(outputs + 1);
        g->outputCount = outputs;
        g->outputs = qel::Ref32<AnimPortDesc>(out);
        auto* in = New<AnimPortDesc>(inputs.size() + 1);
        std::copy(inputs.begin(), inputs.end(), in);
        g->inputCount = static_cast<uint32_t>(inputs.size());
        g->inputs = qel::Ref32<AnimPortDesc>(in);
        return g;
    }
    // A state graph whose states are single-leaf pipelines with these ids (a
    // negative id: an empty state).
    AnimStateData* States(std::vector<float> ids, std::vector<AnimTransitionData> transitions, uint32_t initial = 0) {
        auto* g = New<AnimStateData>();
        auto* states = New<AnimStateEntry>(ids.size() + 1);
        for (size_t i = 0; i < ids.size(); ++i) {
            // A negative id gives kind 9 and no data, and the builder leaves a null state in that
            // slot. Other ids become a pipeline whose one leaf feeds output port 0.
            states[i].kind = ids[i] < 0 ? 9u : kAnimStatePipeline;
            if (ids[i] >= 0) states[i].data = qel::Ref32<void>(Pipeline({ids[i]}, {Wire(0, 0, -1, 0)}));
        }
        g->stateCount = static_cast<uint32_t>(ids.size());
        g->states = qel::Ref32<AnimStateEntry>(states);
        auto* t = New<AnimTransitionData>(transitions.size() + 1);
        std::copy(transitions.begin(), transitions.end(), t);
        g->transitionCount = static_cast<uint32_t>(transitions.size());
        g->transitions = qel::Ref32<AnimTransitionData>(t);
        g->initialState = initial;
        return g;
    }
    // Index -1 stands for the graph itself: as a source its input port, as a destination its
    // output port. Wire(0, 0, -1, 0) leads node 0 out through port 0, and Wire(-1, 0, -1, 0) leads
    // input straight to output.
    static AnimConnection Wire(int32_t from, uint32_t fromSocket, int32_t to, uint32_t toSocket) {
        AnimConnection c{};
        c.source = from;
        c.sourceSocket = fromSocket;
        c.destination = to;
        c.destinationSocket = toSocket;
        return c;
    }
    // Blend and target count frames, which are 100 time units each. Message 0 makes a transition
    // that updates try by themselves; another number waits for that message.
    static AnimTransitionData Transition(int32_t from, int32_t to, int16_t message, float blend, float target) {
        AnimTransitionData t{};
        t.from = from;
        t.to = to;
        t.message = message;
        t.blendFrames = blend;
        t.targetFrames = target;
        return t;
    }
    // One group of one condition for a transition.
    void Condition(AnimTransitionData& t, AnimCondition c) {
        // Fills t in place, so it must run before States copies the transitions into the arena; a
        // later change to t would not reach the graph.
        auto* cond = New<AnimCondition>();
        *cond = c;
        auto* group = New<AnimConditionGroup>();
        group->conditions = qel::Ref32<AnimCondition>(cond);
        group->count = 1;
        t.groups = qel::Ref32<AnimConditionGroup>(group);
        t.groupCount = 1;
    }
};

// One player with a two-bone model and a log of the events it raises. The tests build graphs from
// blob, drive them by hand and delete them before the fixture goes.
struct GraphTest : ::testing::Test {
    Blob blob;
    AnimGraphPlayer player;
    Model model;
    std::vector<uintptr_t> events;
    GraphTest() {
        // Leaves of an earlier test are already deleted, so their pointers must not stay in the
        // list.
        gLeaves.clear();
        model.segmentCount = 2;
        player.model = &model;
        player.eventUser = reinterpret_cast<uintptr_t>(&events);
        // The callback captures nothing and gets the log back from the user value, which carries
        // the address of events. Just the kind of an event is kept.
        player.eventCallback = [](AnimGraphPlayer*, Instance*, uint32_t kind, uintptr_t, uintptr_t user) -> uintptr_t {
            reinterpret_cast<std::vector<uintptr_t>*>(user)->push_back(kind);
            return 0;
        };
    }
    // Bone 0's translation x of the graph's pose.
    float Pose(IAnimGraphNode* graph) {
        // Evaluates through the graph's output into a fresh pose, so one call does not add to the
        // last. At full weight the result is the id of the leaf that is showing.
        AnimPose pose;
        pose.AllocateBones();
        pose.Reset(1.0f);
        AnimEvalContext c;
        c.model = &model;
        c.pose = &pose;
        graph->GetOutput()->Evaluate(c);
        const float x = pose.bones[0].translation.x;
        pose.FreeBones();
        return x;
    }
};

AnimUpdateContext Step(float units) {
    AnimUpdateContext c;
    c.timeStep = units;
    return c;
}

}  // namespace

TEST(AnimFactory, NamesAreExactAndReRegistrationReplaces) {
    // Other registrars have filled the factory already, so the test compares against the count it
    // finds, not against a fixed number.
    const int32_t before = AnimNodeFactory::Get().Count();
    AnimNodeRegistrar first("test\\Twice.dtp", CreateLeaf);
    AnimNodeRegistrar second("test\\Twice.dtp", nullptr);
    EXPECT_EQ(AnimNodeFactory::Get().Count(), before + 1) << "one entry";
    const int32_t at = AnimNodeFactory::Find("test\\Twice.dtp");
    ASSERT_LT(at, AnimNodeFactory::Get().Count());
    EXPECT_EQ(AnimNodeFactory::Get().At(at).value, nullptr) << "the second registration replaced the first";
    // Removes the test's own name again, leaving the factory as the other tests expect it.
    AnimNodeFactory::EraseRange(at, at + 1);
    EXPECT_EQ(AnimNodeFactory::Get().Count(), before);
    EXPECT_LT(AnimNodeFactory::Find("qel\\dtp\\animnodes\\sync.dtp"), AnimNodeFactory::Get().Count());
    // Find answers the count when a name is missing. One capital letter is enough for that, so
    // names must match in case.
    EXPECT_EQ(AnimNodeFactory::Find("qel\\dtp\\animnodes\\Sync.dtp"), AnimNodeFactory::Get().Count());
    // Strictly rising names show two things at once: the table is sorted, and no name is in it
    // twice.
    for (int32_t i = 1; i < AnimNodeFactory::Get().Count(); ++i)
        EXPECT_LT(std::strcmp(AnimNodeFactory::Get().At(i - 1).name, AnimNodeFactory::Get().At(i).name), 0);
}

TEST(AnimFactory, CreateFunctionsGiveEachTypeItsSockets) {
    struct Case {
        const char* name;
        uint32_t word0;
        std::vector<uint32_t> inputs;
        uint32_t output;
    } cases[] = {
        {kAnimNodeBlendName, 0, {0, 0, 1}, 0},
        {kAnimNodeBlendName, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 0},
        {kAnimNodeBlendName, 6, {}, 0},
        {kAnimNodeBoneSetName, 0, {}, 4},
        {kAnimNodeFaceFxName, 0, {0, 1}, 0},
        {kAnimNodeFragmentName, 0, {}, 0},
        {kAnimNodeHostedName, 0, {}, 0},
        {kAnimNodeMirrorName, 0, {0, 7}, 0},
        {kAnimNodeModifierName, 0, {0, 1}, 0},
        {kAnimNodeModifierName, 1, {0, 2}, 0},
        {kAnimNodeModifierName, 2, {}, 0},
        {kAnimNodeOverlayName, 0, {0, 0, 4, 1}, 0},
        {kAnimNodeSyncName, 0, {0, 1}, 0},
    };
    Blob blob;
    for (const Case& c : cases) {
        auto* entry = blob.New<AnimNodeEntry>();
        entry->kind = kAnimNodeFactory;
        entry->name = qel::Ref32<void>(const_cast<char*>(blob.Text(c.name)));
        // The first word of a node's data shapes its sockets: for the blend node 0 gives three
        // inputs, 2 gives eleven and 6 gives none. The remaining seven words stay 0.
        auto* data = blob.New<uint32_t>(8);
        data[0] = c.word0;
        entry->data = qel::Ref32<void>(data);
        IAnimGraphNode* node = BuildAnimGraphNode(nullptr, entry);
        auto* p = dynamic_cast<qel::AnimPipelineNode*>(node);
        ASSERT_NE(p, nullptr) << c.name;
        std::vector<uint32_t> types;
        for (int32_t i = 0; i < p->InputCount(); ++i) {
            types.push_back(p->GetInputSocket(i)->valueType);
            // A new socket's value must already carry the socket's type, before anything has been
            // passed through it.
            EXPECT_EQ(p->GetInputSocket(i)->value.type, p->GetInputSocket(i)->valueType);
        }
        EXPECT_EQ(types, c.inputs) << c.name << " " << c.word0;
        ASSERT_EQ(p->OutputCount(), 1) << c.name;
        EXPECT_EQ(p->GetOutput()->valueType, c.output) << c.name;
        delete node;
    }
}

TEST_F(GraphTest, AnEmptyPipelineGraphPassesItsInputThrough) {
    AnimPortDesc port{};
    port.valueType = kAnimValueFloat;
    port.variable = 3;
    // The port names variable 3, so this is the value that should come out of the graph at the
    // next update.
    player.variables[3].value.SetFloat(0, 2.5f);
    auto* data = blob.Pipeline({}, {Blob::Wire(-1, 0, -1, 0)}, 1, {port});
    IAnimGraphNode* g = BuildAnimPipelineGraph(&player, data);
    // A bare node outside the graph, connected to its output: updating the reader pulls the value
    // through the graph.
    qel::AnimPipelineNode reader(&player);
    reader.AddInputSocket(new qel::AnimInputSocket(&reader, kAnimValueFloat));
    reader.GetInputSocket(0)->Connect(g->GetOutput());
    reader.Update({});
    EXPECT_EQ(reader.GetInputSocket(0)->value.Float(), 2.5f) << "variable 3 as read at this update";
    player.variables[3].value.SetFloat(0, 4.0f);
    reader.Update({});
    EXPECT_EQ(reader.GetInputSocket(0)->value.Float(), 4.0f);
    // Wiped first, so that the 4 found afterwards can have come from Evaluate alone.
    reader.GetInputSocket(0)->value.SetFloat(0, 0.0f);
    reader.Evaluate({});
    EXPECT_EQ(reader.GetInputSocket(0)->value.Float(), 4.0f) << "evaluation passes the value too";
    delete g;
}

TEST_F(GraphTest, PipelineMessagesReachEveryNodeAndActivationTakesPortZero) {
    // Leaf 0 feeds output port 0 and leaf 1 port 1, which separates what reaches the whole graph
    // from what goes through the first port.
    auto* data = blob.Pipeline({1.0f, 2.0f}, {Blob::Wire(0, 0, -1, 0), Blob::Wire(1, 0, -1, 1)}, 2);
    IAnimGraphNode* g = BuildAnimPipelineGraph(&player, data);
    ASSERT_EQ(gLeaves.size(), 2u);
    // Both leaves claim message 42, yet both must count it: a graph that stopped at the first
    // taker would leave the second at 0.
    EXPECT_TRUE(g->HandleMessage(nullptr, 42, 0, nullptr));
    EXPECT_EQ(gLeaves[0]->messages, 1);
    EXPECT_EQ(gLeaves[1]->messages, 1) << "offered to every node";
    g->Activate(nullptr, 5.0f, 1);
    EXPECT_EQ(gLeaves[0]->activations, 1) << "only what lies behind port 0";
    EXPECT_EQ(gLeaves[1]->activations, 0);
    EXPECT_EQ(Pose(g), 1.0f);
    delete g;
}

TEST_F(GraphTest, BadIndicesAreSkippedAndEmptySlotsStayEmpty) {
    // In turn: node 7 does not exist, node 0 has no socket 3, there is no output port 5, and -2 is
    // no valid source. The last wire is good.
    auto* data = blob.Pipeline({1.0f, 2.0f},
                               {Blob::Wire(7, 0, -1, 0), Blob::Wire(0, 3, -1, 0), Blob::Wire(0, 0, -1, 5),
                                Blob::Wire(-2, 0, -1, 0), Blob::Wire(1, 0, -1, 0)});
    auto* entries = const_cast<AnimNodeEntry*>(data->nodes.Get());
    // Renamed after the data was laid out, so node 0 cannot be created while the wires that name
    // it remain.
    entries[0].name = qel::Ref32<void>(const_cast<char*>(blob.Text("test\\Unknown.dtp")));
    IAnimGraphNode* g = BuildAnimPipelineGraph(&player, data);
    auto* pg = static_cast<AnimPipelineGraph*>(g);
    EXPECT_EQ(pg->nodes[0], nullptr) << "an unknown name leaves an empty slot";
    EXPECT_EQ(Pose(g), 2.0f) << "only the good connection was made";
    delete g;

    // Transitions naming states out of range are dropped; an initial index past
    // the count gives a graph that never activates.
    auto* states = blob.States({1.0f}, {Blob::Transition(0, 4, 0, 0, 0), Blob::Transition(-1, 0, 0, 0, 0)}, 3);
    auto* sg = static_cast<AnimStateGraph*>(BuildAnimStateGraph(&player, states));
    EXPECT_EQ(sg->transitions.Count(), 0);
    EXPECT_EQ(sg->initial, nullptr);
    sg->Activate(nullptr, 0.0f, 0);
    EXPECT_EQ(sg->current, nullptr);
    // With no current state, updates and messages must pass without effect rather than follow a
    // null pointer.
    sg->Update(Step(100.0f));
    EXPECT_FALSE(sg->HandleMessage(nullptr, 1, 0, nullptr));
    delete sg;
}

TEST_F(GraphTest, AVariableIndexPastTheTableIsReportedAtBuildAndReadsAsZero) {
    // Every real variable holds 1, so a 0 read below cannot have come from one of them.
    for (AnimGraphVariable& v : player.variables) v.value.SetFloat(0, 1.0f);
    AnimPortDesc port{};
    port.valueType = kAnimValueFloat;
    port.variable = 9;
    auto* data = blob.Pipeline({1.0f}, {Blob::Wire(0, 0, -1, 0)}, 1, {port});
    // Standard error is captured around the build alone, which pins the report to building and not
    // to the later read.
    testing::internal::CaptureStderr();
    IAnimGraphNode* g = BuildAnimPipelineGraph(&player, data);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("input port 0 names graph variable 9, which reads as 0"), std::string::npos) << err;
    auto* socket = static_cast<qel::AnimPipelineInputSocket*>(static_cast<AnimPipelineGraph*>(g)->GetInputSocket(0));
    socket->Update(Step(0.0f));
    EXPECT_EQ(socket->value.Float(), 0.0f);
    delete g;
}

TEST_F(GraphTest, GraphsNestedTooDeepAreRefused) {
    // A state graph whose one state is itself: a cycle.
    auto* g = blob.New<AnimStateData>();
    auto* s = blob.New<AnimStateEntry>();
    s->kind = kAnimStateGraph;
    s->data = qel::Ref32<void>(g);
    g->stateCount = 1;
    g->states = qel::Ref32<AnimStateEntry>(s);
    IAnimGraphNode* built = BuildAnimStateGraph(&player, g);
    ASSERT_NE(built, nullptr);
    // The outermost graph counts as 1, and following state 0 inward ends at the first null. The
    // cycle would go on without end, so the builder's limit is what stops it.
    int32_t depth = 1;
    for (auto* at = static_cast<AnimStateGraph*>(built); at->states[0] != nullptr;
         at = static_cast<AnimStateGraph*>(at->states[0]))
        ++depth;
    EXPECT_EQ(depth, kAnimGraphMaxDepth);
    delete built;
}

TEST_F(GraphTest, MessageZeroTransitionsFireOnTheFirstUpdate) {
    // No message, no condition and no blend: nothing holds this transition back, so the first
    // update takes it.
    auto* data = blob.States({1.0f, 2.0f}, {Blob::Transition(0, 1, 0, 0.0f, 3.0f)});
    auto* g = static_cast<AnimStateGraph*>(BuildAnimStateGraph(&player, data));
    g->Activate(nullptr, 0.0f, 0);
    EXPECT_EQ(Pose(g), 1.0f);
    g->Update(Step(10.0f));
    EXPECT_EQ(g->current, g->states[1]);
    EXPECT_EQ(Pose(g), 2.0f) << "a blend of 0 switches at once";
    EXPECT_EQ(gLeaves[1]->startTime, 300.0f) << "the new state starts at the target time x 100";
    EXPECT_EQ(gLeaves[0]->deactivations, 1);
    // The clock starts at the target time, 3 frames or 300 units; the 10 units of the update that
    // switched are not added.
    EXPECT_EQ(g->timeInState, 300.0f);
    EXPECT_EQ(events, std::vector<uintptr_t>{kAnimEventTransition});
    delete g;
}

TEST_F(GraphTest, ConditionsDecideWhenATransitionFires) {
    // A condition's steps add up until it holds. In the first case the time in state goes 100,
    // 199, 200, and 2 frames are 200 units, so the third update is the one that fires.
    struct Case {
        const char* label;
        AnimCondition condition;
        float variable;
        std::vector<float> steps;   // updates; the transition must fire at the last
    } cases[] = {
        {"time in state of 2 frames, >=", {kAnimConditionTimeInState, 0, {}, 3, 0x40000000u /* 2.0f */, 0}, 0,
         {100.0f, 99.0f, 1.0f}},
        {"float variable > 0.5", {kAnimConditionFloat, 0, {}, 2, 4, 0.5f}, 0.75f, {1.0f}},
        {"negated switch", {kAnimConditionSwitch, 1, {}, 2, 0, 0}, 0.0f, {1.0f}},
    };
    for (const Case& c : cases) {
        // The last round's leaves went with their graph, so their pointers are dropped before new
        // ones are built.
        gLeaves.clear();
        AnimTransitionData t = Blob::Transition(0, 1, 0, 0.0f, 0.0f);
        blob.Condition(t, c.condition);
        // The float and switch cases both read variable 2: 0.75 passes the test against 0.5, and a
        // 0 switch holds because the condition is negated.
        player.variables[2].value.SetFloat(0, c.variable);
        auto* g = static_cast<AnimStateGraph*>(BuildAnimStateGraph(&player, blob.States({1.0f, 2.0f}, {t})));
        g->Activate(nullptr, 0.0f, 0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            g->Update(Step(c.steps[i]));
            // Checked after every step, so firing too early fails as well as not firing.
            EXPECT_EQ(g->current == g->states[1], i + 1 == c.steps.size()) << c.label << " step " << i;
        }
        delete g;
    }
    // The middle argument picks the comparison. Equal operands tell these two codes apart: 1 holds
    // for them and 5 does not.
    EXPECT_TRUE(AnimCompare(1.0f, 1, 1.0f));
    EXPECT_FALSE(AnimCompare(1.0f, 5, 1.0f));
}

TEST_F(GraphTest, ABlendFadesToTheTargetAndCarriesItsRootMotion) {
    // Ten frames of blend are 1000 units, and the target is activated at (10 - 10) * 100 = 0.
    AnimTransitionData t = Blob::Transition(0, 1, 7, 10.0f, 10.0f);
    auto* g = static_cast<AnimStateGraph*>(BuildAnimStateGraph(&player, blob.States({1.0f, 3.0f}, {t})));
    g->Activate(nullptr, 0.0f, 0);
    EXPECT_TRUE(g->HandleMessage(nullptr, 7, 0, nullptr));
    EXPECT_EQ(gLeaves[1]->startTime, 0.0f) << "target activated at (target - blend) x 100";
    EXPECT_EQ(gLeaves[0]->deactivations, 0) << "without a source snapshot the old state keeps running";
    gLeaves[0]->remaining = 50.0f;
    EXPECT_EQ(g->GetRemainingTime({}), 50.0f) << "the blender answers the earlier input";
    // 500 of 1000 units puts the blend at its middle, so both leaves weigh 0.5 and bone 0 comes to
    // x 2.
    g->Update(Step(500.0f));
    EXPECT_TRUE(g->blender->IsBlending());
    AnimPose pose;
    // Done by hand instead of through Pose, because the root translation is wanted as well as bone
    // 0.
    pose.AllocateBones();
    pose.Reset(1.0f);
    AnimEvalContext c;
    c.model = &model;
    c.pose = &pose;
    g->Evaluate(c);
    EXPECT_FLOAT_EQ(pose.bones[0].translation.x, 0.5f * 1.0f + 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(pose.rootTranslation.x, 3.0f) << "the target's root motion at full weight";
    pose.FreeBones();
    g->Update(Step(500.0f));
    EXPECT_TRUE(g->blender->IsBlending()) << "t of exactly 1 does not end the blend";
    // The total is now 1001 units, past the 1000 of the blend, which ends it. Stopping the old
    // state is left to the next update, so the count of deactivations is still 0 here.
    g->Update(Step(1.0f));
    EXPECT_FALSE(g->blender->IsBlending());
    EXPECT_EQ(gLeaves[0]->deactivations, 0);
    g->Update(Step(1.0f));
    EXPECT_EQ(gLeaves[0]->deactivations, 1) << "the old state stops in the update after the blend";
    EXPECT_EQ(Pose(g), 3.0f);
    EXPECT_EQ(events, (std::vector<uintptr_t>{kAnimEventTransition, kAnimEventBlendDone}));
    delete g;
}

TEST_F(GraphTest, ASourceSnapshotFreezesTheOldPose) {
    AnimTransitionData t = Blob::Transition(0, 1, 7, 10.0f, 10.0f);
    // With this set the old state's pose is copied when the transition starts, and the blend fades
    // from the copy instead of from the running state.
    t.snapshotSource = 1;
    auto* g = static_cast<AnimStateGraph*>(BuildAnimStateGraph(&player, blob.States({1.0f, 3.0f}, {t})));
    g->Activate(nullptr, 0.0f, 0);
    EXPECT_TRUE(g->HandleMessage(nullptr, 7, 0, nullptr));
    EXPECT_EQ(gLeaves[0]->deactivations, 1) << "deactivated at the transition";
    EXPECT_NE(g->snapshots[0]->pose.bones, nullptr);
    // If the blend still read the leaf, the middle would come out at 0.5 * 100 + 0.5 * 3 = 51.5
    // instead of 2.
    gLeaves[0]->id = 100.0f;   // the frozen pose does not follow
    g->Update(Step(500.0f));
    EXPECT_FLOAT_EQ(Pose(g), 0.5f * 1.0f + 0.5f * 3.0f);
    // 1100 units in all take the blend past its 1000; the update after it releases the snapshot's
    // bones.
    g->Update(Step(600.0f));
    g->Update(Step(1.0f));
    EXPECT_EQ(g->snapshots[0]->pose.bones, nullptr) << "snapshot buffers are freed when the blend ends";
    delete g;
}

TEST_F(GraphTest, TransitionsToAnEmptyStateNeverFire) {
    auto* g = static_cast<AnimStateGraph*>(
        BuildAnimStateGraph(&player, blob.States({1.0f, -1.0f}, {Blob::Transition(0, 1, 0, 0.0f, 0.0f)})));
    EXPECT_EQ(g->states[1], nullptr);
    g->Activate(nullptr, 0.0f, 0);
    // A transition on message 0 without conditions would fire right here if its target existed.
    // The graph must stay in the state it has.
    g->Update(Step(1.0f));
    EXPECT_EQ(g->current, g->states[0]);
    delete g;
}

namespace {

TEST_F(GraphTest, TheGraphsCheckAsksWhetherATransitionWouldFireWithoutTakingIt) {
    auto* g = static_cast<AnimStateGraph*>(
        BuildAnimStateGraph(&player, blob.States({1.0f, 3.0f}, {Blob::Transition(0, 1, 30, 0.0f, 0.0f)})));
    EXPECT_FALSE(AnimGraph_Check(&player, 30)) << "no root graph on the player";
    // The check goes through the player, so the root is set by hand. It is cleared again before
    // the graph is deleted, or the player would keep a pointer to a graph that is gone.
    player.root = g;
    EXPECT_TRUE(AnimGraph_Check(&player, 30)) << "from the initial state before the graph ran";
    g->Activate(nullptr, 0.0f, 0);
    EXPECT_TRUE(AnimGraph_Check(&player, 30));
    EXPECT_FALSE(AnimGraph_Check(&player, 31)) << "no transition on another message";
    // Asking must have no side effects: the state is unchanged and the event log is still empty.
    // The real message follows and does move the graph on.
    EXPECT_EQ(g->current, g->states[0]) << "the check takes no transition";
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(g->HandleMessage(nullptr, 30, 0, nullptr));
    EXPECT_FALSE(AnimGraph_Check(&player, 30)) << "none leaves the second state";
    EXPECT_FALSE(AnimGraph_Check(nullptr, 30));
    player.root = nullptr;
    delete g;
}

// A pose entry as a bone matrix: local = the entry's frame times the parent;
// the two flags choose what of it the parent takes.
TEST(AnimGraphBoneMatrix, TheFlagsChooseWhatTheParentTakes) {
    AnimLocalPose pose;
    pose.rotation = qel::Vector3(0.0f, 0.0f, 1.5707964f);   // a quarter turn about z
    pose.translation = qel::Vector3(1.0f, 2.0f, 3.0f);
    qel::Matrix4 start;
    // With an unturned parent at x 10, the entry's (1, 2, 3) lands at (11, 2, 3), and the quarter
    // turn makes row 0 (0, 1, 0).
    qel::Matrix4SetTranslation(start, qel::Vector3(10.0f, 0.0f, 0.0f));
    start.m[3][3] = 1.0f;
    struct Case {
        bool translation, rotation;
        bool rowsTaken, rowThreeTaken;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {false, true, true, false}, {true, true, true, true}};
    for (const Case& c : cases) {
        // The call writes to the parent, so each case starts from a fresh copy.
        qel::Matrix4 parent = start, local;
        AnimGraphPlayer::ComposeBoneMatrix(local, parent, c.translation, c.rotation, pose);
        EXPECT_NEAR(local.m[3][0], 11.0f, 1e-5f) << "the entry's translation carried by the parent";
        EXPECT_NEAR(local.m[3][1], 2.0f, 1e-5f);
        EXPECT_NEAR(local.m[0][1], 1.0f, 1e-5f) << "the quarter turn";
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                // Rows 0 to 2 hold the rotation and row 3 the translation. What the parent takes
                // must equal local, and what it does not take must still equal start, so each flag
                // is tested both ways.
                const bool taken = r < 3 ? c.rowsTaken : c.rowThreeTaken;
                EXPECT_EQ(parent.m[r][k], taken ? local.m[r][k] : start.m[r][k])
                    << c.translation << c.rotation << " row " << r << " column " << k;
            }
    }
}

}  // namespace
