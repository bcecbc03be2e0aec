/*
 * Turns animation graph data into linked runtime nodes. Leaf nodes come from creators looked up by
 * name in a map that the registrars fill during static initialisation, while state graphs and
 * pipeline graphs are built here by functions that call one another for nested graphs. Each
 * builder makes its children first and then links them by index, so a child that could not be made
 * stays as a null slot to keep the numbering. Bad indices are reported on stderr and skipped, and
 * the rest of the graph is still built. A depth count kept per thread bounds the nesting.
 */
#include "anim/anim_node_factory.h"

#include <cstdio>
#include <cstring>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_pipeline_graph.h"
#include "anim/anim_state_graph.h"

// Made on the first call, so the map exists for code that runs during static initialisation,
// whatever order the source files are initialised in.
AnimNodeFactory::Map& AnimNodeFactory::Get() {
    static Map map;
    return map;
}

// Find answers Count() for a name it does not hold. An unknown name gives null, which the pipeline
// builder keeps as an empty slot and passes over when connecting.
qel::IAnimGraphNode* AnimNodeFactory::CreateNode(AnimGraphPlayer* player, const char* name, const AnimNodeEntry* entry) {
    Map& map = Get();
    const int32_t i = map.Find(name);
    if (i == map.Count() || map.At(i).value == nullptr) return nullptr;
    return map.At(i).value(player, name, entry);
}

namespace {

using qel::AnimInputSocket;
using qel::AnimOutputSocket;
using qel::AnimPipelineNode;

const uint8_t* NodeData(const AnimNodeEntry* entry) {
    return entry != nullptr ? static_cast<const uint8_t*>(entry->data.Get()) : nullptr;
}

// Read by memcpy because the offset may not be aligned. The caller makes sure that the data
// reaches offset + 4 bytes; `none` covers absent data, not short data.
uint32_t DataWord(const AnimNodeEntry* entry, size_t offset, uint32_t none) {
    const uint8_t* d = NodeData(entry);
    if (d == nullptr) return none;
    uint32_t w;
    std::memcpy(&w, d + offset, sizeof(w));
    return w;
}

// Sockets are numbered in list order, and the nodes address them by that number, so the order in a
// creator is part of its node's contract.
void Inputs(AnimPipelineNode* n, std::initializer_list<uint32_t> types) {
    for (uint32_t t : types) n->AddInputSocket(new AnimInputSocket(n, t));
}

template <class Node>
Node* Make(AnimGraphPlayer* player, const AnimNodeEntry* entry) {
    return new Node(player, NodeData(entry));
}

// Adds the one output, at index 0, where the nodes publish their result.
template <class Node>
qel::IAnimGraphNode* Finish(Node* n, uint32_t outputType = kAnimValuePose) {
    n->AddOutputSocket(new AnimOutputSocket(n, outputType));
    return n;
}

qel::IAnimGraphNode* CreateBlend(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimBlendNode>(player, entry);
    // The poses come first and the float parameters after them: a type with two poses and one
    // parameter has poses at 0 and 1 and the parameter at 2.
    const uint32_t type = DataWord(entry, 0, 0xFFFFFFFFu);   // no data: no inputs
    for (int32_t i = 0; i < qel::AnimBlendPoseCount(type); ++i) Inputs(n, {kAnimValuePose});
    for (int32_t i = 0; i < qel::AnimBlendParameterCount(type); ++i) Inputs(n, {kAnimValueFloat});
    return Finish(n);
}

// The output is a bone set and not a pose, made to feed input 2 of an overlay.
qel::IAnimGraphNode* CreateBoneSet(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    return Finish(Make<qel::AnimBoneSetNode>(player, entry), kAnimValueBoneSet);
}

qel::IAnimGraphNode* CreateFaceFx(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimFaceFxNode>(player, entry);
    Inputs(n, {kAnimValuePose, kAnimValueFloat});
    return Finish(n);
}

qel::IAnimGraphNode* CreateFragment(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    return Finish(Make<qel::AnimFragmentNode>(player, entry));
}

// No inputs: the node it stands in for is asked of the game at run time and brings its own.
qel::IAnimGraphNode* CreateHosted(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    return Finish(Make<qel::AnimHostedNode>(player, entry));
}

qel::IAnimGraphNode* CreateMirror(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimMirrorNode>(player, entry);
    Inputs(n, {kAnimValuePose, kAnimValueSwitch});
    return Finish(n);
}

qel::IAnimGraphNode* CreateModifier(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimModifierNode>(player, entry);
    // The kind in the data decides the second input: a float for the stretch duration or a vector
    // for the target. Other kinds get no inputs, so the node's methods must test the kind before
    // using a socket.
    const uint32_t kind = DataWord(entry, 0, 0xFFFFFFFFu);
    if (kind == 0) Inputs(n, {kAnimValuePose, kAnimValueFloat});
    if (kind == 1) Inputs(n, {kAnimValuePose, kAnimValueVector});
    return Finish(n);
}

qel::IAnimGraphNode* CreateOverlay(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimOverlayNode>(player, entry);
    // Base, overlay, bone set, weight: the overlay node reads them as 0, 1, 2 and 3.
    Inputs(n, {kAnimValuePose, kAnimValuePose, kAnimValueBoneSet, kAnimValueFloat});
    return Finish(n);
}

qel::IAnimGraphNode* CreateAnimPhysicsNode(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimPhysicsNode>(player, entry);
    Inputs(n, {kAnimValuePose});
    return Finish(n);
}

qel::IAnimGraphNode* CreateSync(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = Make<qel::AnimSyncNode>(player, entry);
    Inputs(n, {kAnimValuePose, kAnimValueFloat});
    return Finish(n);
}

// Graph data names its nodes by these strings. A creator without a registrar is not found by
// CreateNode, and its nodes become empty slots.
const AnimNodeRegistrar gRegisterBlend(kAnimNodeBlendName, CreateBlend);
const AnimNodeRegistrar gRegisterBoneSet(kAnimNodeBoneSetName, CreateBoneSet);
const AnimNodeRegistrar gRegisterFaceFx(kAnimNodeFaceFxName, CreateFaceFx);
const AnimNodeRegistrar gRegisterFragment(kAnimNodeFragmentName, CreateFragment);
const AnimNodeRegistrar gRegisterHosted(kAnimNodeHostedName, CreateHosted);
const AnimNodeRegistrar gRegisterMirror(kAnimNodeMirrorName, CreateMirror);
const AnimNodeRegistrar gRegisterModifier(kAnimNodeModifierName, CreateModifier);
const AnimNodeRegistrar gRegisterOverlay(kAnimNodeOverlayName, CreateOverlay);
const AnimNodeRegistrar gRegisterPhysics(kAnimNodePhysicsName, CreateAnimPhysicsNode);
const AnimNodeRegistrar gRegisterSync(kAnimNodeSyncName, CreateSync);

// ---- Building ----

// How deep the builders are nested on this thread.
thread_local int32_t tDepth = 0;

// Counts state and pipeline graphs together, since each can hold the other, and so stops data that
// nests without end before the stack runs out. The count goes up even when the limit is passed,
// because the destructor takes it down in either case.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++tDepth <= kAnimGraphMaxDepth) {}
    ~DepthGuard() { --tDepth; }
};

void Report(AnimGraphPlayer* player, const char* what, uint32_t index) {
    std::fprintf(stderr, "Animation graph of %s: %s %u skipped\n",
                 player != nullptr && player->name != nullptr ? player->name : "an object", what, index);
}

// A graph variable index past the player's table: the value reads as a constant 0.
void ReportVariable(AnimGraphPlayer* player, const char* what, uint32_t index, uint32_t variable) {
    std::fprintf(stderr, "Animation graph of %s: %s %u names graph variable %u, which reads as 0\n",
                 player != nullptr && player->name != nullptr ? player->name : "an object", what, index, variable);
}

}  // namespace

// How many bytes of data a node of this name reads: 8 for a modifier, whose words are at 0 and 4,
// and 2 for a bone set's 16-bit index. 0 stands both for a node without data and for an unknown
// name.
uint32_t AnimNodeDataSize(const char* name) {
    struct Size {
        const char* name;
        uint32_t bytes;
    };
    static constexpr Size kSizes[] = {
        {kAnimNodeBlendName, 16}, {kAnimNodeBoneSetName, 2},  {kAnimNodeFragmentName, sizeof(AnimFragmentData)},
        {kAnimNodeHostedName, 4}, {kAnimNodeModifierName, 8}, {kAnimNodeOverlayName, 4},
        {kAnimNodeRagdollDataName, 2}, {kAnimNodeRagdollName, 8}, {kAnimNodeDrivenRagdollName, 12},
    };
    for (const Size& s : kSizes)
        if (std::strcmp(s.name, name) == 0) return s.bytes;
    return 0;
}

// States are built before transitions, which take their end nodes from the finished state list.
// Null data and too deep a nesting return before anything is allocated.
qel::IAnimGraphNode* BuildAnimStateGraph(AnimGraphPlayer* player, const AnimStateData* data) {
    DepthGuard depth;
    if (data == nullptr) return nullptr;
    if (!depth.ok) {
        Report(player, "state graph nested too deep at level", static_cast<uint32_t>(tDepth));
        return nullptr;
    }
    auto* graph = new qel::AnimStateGraph(player, data);
    const AnimStateEntry* states = data->states.Get();
    for (uint32_t i = 0; i < data->stateCount; ++i) {
        const AnimStateEntry& e = states[i];
        qel::IAnimGraphNode* node = nullptr;
        if (e.kind == kAnimStatePipeline)
            node = BuildAnimPipelineGraph(player, static_cast<const AnimPipelineData*>(e.data.Get()));
        else if (e.kind == kAnimStateGraph)
            node = BuildAnimStateGraph(player, static_cast<const AnimStateData*>(e.data.Get()));
        // Appended even when null, so that the transitions' state indices still match the data.
        graph->states.Append(node);
        if (i == data->initialState) graph->initial = node;
    }
    // An empty graph is not reported, since no index could be in range for it.
    if (data->initialState >= data->stateCount && data->stateCount != 0) Report(player, "initial state", data->initialState);
    const AnimTransitionData* records = data->transitions.Get();
    for (uint32_t i = 0; i < data->transitionCount; ++i) {
        const AnimTransitionData& r = records[i];
        // The signs are tested first: cast to unsigned, a negative index would turn into a huge
        // one.
        if (r.from < 0 || r.to < 0 || static_cast<uint32_t>(r.from) >= data->stateCount ||
            static_cast<uint32_t>(r.to) >= data->stateCount) {
            Report(player, "transition with a state out of range,", i);
            continue;
        }
        // This pass just reports. The transition is kept, and its condition sees the zero that the
        // player's GetVariable answers for such an index.
        for (uint32_t g = 0; g < r.groupCount; ++g) {
            const AnimConditionGroup& group = r.groups.Get()[g];
            for (uint32_t c = 0; c < group.count; ++c) {
                const AnimCondition& condition = group.conditions.Get()[c];
                if ((condition.type == kAnimConditionFloat || condition.type == kAnimConditionSwitch) &&
                    condition.word0 >= static_cast<uint32_t>(kAnimGraphVariables))
                    ReportVariable(player, "a condition of transition", i, condition.word0);
            }
        }
        // The transition refers to its record in the graph data, so that data has to outlive the
        // graph.
        graph->transitions.Append(new qel::AnimTransition{graph, graph->states[r.from], graph->states[r.to], &r});
    }
    return graph;
}

// Faces are made first, then all the nodes, then the connections, because a connection may name
// any node, including one later in the list.
qel::IAnimGraphNode* BuildAnimPipelineGraph(AnimGraphPlayer* player, const AnimPipelineData* data) {
    DepthGuard depth;
    if (data == nullptr) return nullptr;
    if (!depth.ok) {
        Report(player, "pipeline graph nested too deep at level", static_cast<uint32_t>(tDepth));
        return nullptr;
    }
    auto* graph = new qel::AnimPipelineGraph(player, data, static_cast<int32_t>(data->nodeCount));
    const AnimPortDesc* inputs = data->inputs.Get();
    for (uint32_t i = 0; i < data->inputCount; ++i) {
        // Such a port reads a constant 0 (the player answers any index past its table so).
        if (inputs[i].variable >= static_cast<uint32_t>(kAnimGraphVariables))
            ReportVariable(player, "input port", i, inputs[i].variable);
        // A port has the same index on both sides of the face: its input reads the graph variable
        // and its output feeds the nodes inside. The socket is given the port's description by
        // address, so the graph data must stay in place.
        graph->inputFace.AddInputSocket(new qel::AnimPipelineInputSocket(&graph->inputFace, inputs[i].valueType, &inputs[i]));
        graph->inputFace.AddOutputSocket(new AnimOutputSocket(&graph->inputFace, inputs[i].valueType));
    }
    const AnimPortDesc* outputs = data->outputs.Get();
    for (uint32_t j = 0; j < data->outputCount; ++j) {
        // The mirror image of the input face: nodes inside connect to these inputs, and whatever
        // uses this graph takes the outputs.
        graph->outputFace.AddInputSocket(new AnimInputSocket(&graph->outputFace, outputs[j].valueType));
        graph->outputFace.AddOutputSocket(new AnimOutputSocket(&graph->outputFace, outputs[j].valueType));
    }
    const AnimNodeEntry* entries = data->nodes.Get();
    for (uint32_t i = 0; i < data->nodeCount; ++i) graph->nodes[static_cast<int32_t>(i)] = BuildAnimGraphNode(player, &entries[i]);
    const AnimConnection* connections = data->connections.Get();
    for (uint32_t i = 0; i < data->connectionCount; ++i) {
        const AnimConnection& c = connections[i];
        // Source -1 means the graph's own input face, and destination -1 its output face. Other
        // values index the nodes: with four nodes, 0 to 3 are good and 4 or -2 is out of range.
        qel::AnimPipelineNode* sourceFace = &graph->inputFace;
        qel::IAnimGraphNode* source = sourceFace;
        uint32_t sourceSockets = static_cast<uint32_t>(sourceFace->OutputCount());
        if (c.source != -1) {
            source = c.source >= 0 && static_cast<uint32_t>(c.source) < data->nodeCount ? graph->nodes[c.source] : nullptr;
            auto* p = dynamic_cast<qel::AnimPipelineNode*>(source);
            // A state graph has its one output at every index.
            sourceSockets = p != nullptr ? static_cast<uint32_t>(p->OutputCount()) : (source != nullptr ? ~0u : 0u);
            // A nested pipeline graph shows its output face to the outside, so the sockets are
            // counted there.
            if (auto* g = dynamic_cast<qel::AnimPipelineGraph*>(source))
                sourceSockets = static_cast<uint32_t>(g->outputFace.OutputCount());
        }
        qel::IAnimGraphNode* destination = &graph->outputFace;
        uint32_t destinationSockets = static_cast<uint32_t>(graph->outputFace.InputCount());
        if (c.destination != -1) {
            destination = c.destination >= 0 && static_cast<uint32_t>(c.destination) < data->nodeCount
                              ? graph->nodes[c.destination]
                              : nullptr;
            auto* p = dynamic_cast<qel::AnimPipelineNode*>(destination);
            // A state graph takes no inputs, so a connection into one has no valid socket and is
            // reported below.
            destinationSockets = p != nullptr ? static_cast<uint32_t>(p->InputCount()) : 0u;
            if (auto* g = dynamic_cast<qel::AnimPipelineGraph*>(destination))
                destinationSockets = static_cast<uint32_t>(g->inputFace.InputCount());
        }
        // Tells a bad index, which is reported, from a good index whose node was not built, which
        // is passed over silently; both leave a null pointer above.
        const auto outOfRange = [&](int32_t index) {
            return index != -1 && (index < 0 || static_cast<uint32_t>(index) >= data->nodeCount);
        };
        if (outOfRange(c.source) || outOfRange(c.destination)) {
            Report(player, "connection with a node out of range,", i);
            continue;
        }
        if (source == nullptr || destination == nullptr) continue;   // an empty slot: nothing to connect
        if (c.sourceSocket >= sourceSockets || c.destinationSocket >= destinationSockets) {
            Report(player, "connection with a socket out of range,", i);
            continue;
        }
        // The input keeps the link and pulls from the output, so the call is made on the
        // destination. Both socket numbers have been checked above, as the lookup relies on them.
        destination->GetInputSocket(c.destinationSocket)->Connect(source->GetOutputSocket(c.sourceSocket));
    }
    return graph;
}

// For factory kinds `name` is the creator's name; for nested graphs the same field points to the
// graph's data. An unknown kind gives null and so an empty slot.
qel::IAnimGraphNode* BuildAnimGraphNode(AnimGraphPlayer* player, const AnimNodeEntry* entry) {
    if (entry == nullptr) return nullptr;
    switch (entry->kind) {
        case kAnimNodeFactory:
        case kAnimNodeFactory2: {
            const char* name = static_cast<const char*>(entry->name.Get());
            return name != nullptr ? AnimNodeFactory::CreateNode(player, name, entry) : nullptr;
        }
        case kAnimNodePipeline: return BuildAnimPipelineGraph(player, static_cast<const AnimPipelineData*>(entry->name.Get()));
        case kAnimNodeStateGraph: return BuildAnimStateGraph(player, static_cast<const AnimStateData*>(entry->name.Get()));
        default: return nullptr;
    }
}
