/*
 * Turns in-memory descriptions of animation pipelines and state graphs into linked records inside
 * a SectionLayout. Each graph adds its head record first, then its arrays, and uses Ref to patch
 * the head's fields with the offsets where those arrays landed. The two graph functions call each
 * other for nested graphs and return the offset of the head record, which the caller links into
 * its own entry. Nesting must be finite, since the recursion ends at graphs that contain no
 * others. Work is done in offsets, not pointers, so the layout can grow between steps.
 */
#include "datagen/anim_graph_writer.h"

#include <cstddef>
#include <cstring>

#include "anim/anim_node_factory.h"

namespace datagen {

namespace {

// Adds the items and points the field at offset patch to them. An empty list adds nothing, leaves
// the field as it was and returns 0, so a caller must not compute addresses from the result
// without knowing that the list had items.
template <class T>
uint32_t Array(SectionLayout& layout, uint32_t patch, const std::vector<T>& items, uint32_t align = 4) {
    if (items.empty()) return 0;
    const uint32_t at = layout.AddArray(items, align);
    layout.Ref(patch, at);
    return at;
}

uint32_t LayoutFragment(SectionLayout& layout, const AnimFragmentSpec& spec) {
    AnimFragmentData data{};
    data.entry = spec.entry;
    data.playOnce = spec.playOnce ? 1u : 0u;
    data.rate = spec.rate;
    data.loopMessageCount = static_cast<uint32_t>(spec.loopMessages.size());
    data.endMessageCount = static_cast<uint32_t>(spec.endMessages.size());
    const uint32_t at = layout.AddRecord(data);
    // The message arrays are aligned to 2 bytes instead of the default 4.
    Array(layout, at + offsetof(AnimFragmentData, loopMessages), spec.loopMessages, 2);
    Array(layout, at + offsetof(AnimFragmentData, endMessages), spec.endMessages, 2);
    return at;
}

}  // namespace

uint32_t LayoutAnimPipelineGraph(SectionLayout& layout, const AnimPipelineGraphSpec& spec) {
    AnimPipelineData data{};
    data.nodeCount = static_cast<uint32_t>(spec.nodes.size());
    data.connectionCount = static_cast<uint32_t>(spec.connections.size());
    data.inputCount = static_cast<uint32_t>(spec.inputs.size());
    data.outputCount = static_cast<uint32_t>(spec.outputs.size());
    const uint32_t at = layout.AddRecord(data);
    Array(layout, at + offsetof(AnimPipelineData, connections), spec.connections);
    Array(layout, at + offsetof(AnimPipelineData, inputs), spec.inputs);
    Array(layout, at + offsetof(AnimPipelineData, outputs), spec.outputs);
    // Without nodes, the entry array would have no offset to compute patches from.
    if (spec.nodes.empty()) return at;
    // The entries go in as one contiguous array that holds just the kinds. Names and payloads are
    // added afterwards and patched in, so they cannot land between two entries.
    std::vector<AnimNodeEntry> entries(spec.nodes.size());
    for (size_t i = 0; i < entries.size(); ++i) entries[i].kind = spec.nodes[i].kind;
    const uint32_t first = Array(layout, at + offsetof(AnimPipelineData, nodes), entries);
    for (size_t i = 0; i < spec.nodes.size(); ++i) {
        const AnimPipelineGraphSpec::Node& n = spec.nodes[i];
        const uint32_t entry = first + static_cast<uint32_t>(i * sizeof(AnimNodeEntry));
        if (n.kind == kAnimNodeFactory || n.kind == kAnimNodeFactory2) {
            // The size plus one takes in the terminating zero. A fragment has precedence over raw
            // data, and with neither the data field is left unpatched.
            layout.Ref(entry + offsetof(AnimNodeEntry, name), layout.Add(n.name.c_str(), n.name.size() + 1, 1));
            if (n.fragment)
                layout.Ref(entry + offsetof(AnimNodeEntry, data), LayoutFragment(layout, *n.fragment));
            else if (!n.data.empty())
                layout.Ref(entry + offsetof(AnimNodeEntry, data), layout.Add(n.data.data(), n.data.size(), 4));
        } else if (n.kind == kAnimNodePipeline && n.pipeline) {
            // For nested graphs the name field refers to the graph's head record instead of a
            // string, so a reader must check kind before using it.
            layout.Ref(entry + offsetof(AnimNodeEntry, name), LayoutAnimPipelineGraph(layout, *n.pipeline));
        } else if (n.kind == kAnimNodeStateGraph && n.stateGraph) {
            layout.Ref(entry + offsetof(AnimNodeEntry, name), LayoutAnimStateGraph(layout, *n.stateGraph));
        }
    }
    return at;
}

uint32_t LayoutAnimStateGraph(SectionLayout& layout, const AnimStateGraphSpec& spec) {
    AnimStateData data{};
    data.stateCount = static_cast<uint32_t>(spec.states.size());
    data.transitionCount = static_cast<uint32_t>(spec.transitions.size());
    data.initialState = spec.initial;
    const uint32_t at = layout.AddRecord(data);
    std::vector<AnimStateEntry> states(spec.states.size());
    for (size_t i = 0; i < states.size(); ++i) states[i].kind = spec.states[i].kind;
    const uint32_t firstState = Array(layout, at + offsetof(AnimStateData, states), states);
    std::vector<AnimTransitionData> records;
    for (const AnimStateGraphSpec::Transition& t : spec.transitions) {
        records.push_back(t.record);
        // The count comes from the groups actually given and replaces whatever the spec's record
        // held.
        records.back().groupCount = static_cast<uint32_t>(t.groups.size());
    }
    const uint32_t firstTransition = Array(layout, at + offsetof(AnimStateData, transitions), records);
    for (size_t i = 0; i < spec.transitions.size(); ++i) {
        // Conditions hang two levels down: the transition refers to an array of group heads, and
        // each head to its own conditions. The heads are added together first so that they stay
        // contiguous.
        const auto& groups = spec.transitions[i].groups;
        if (groups.empty()) continue;
        std::vector<AnimConditionGroup> heads(groups.size());
        for (size_t g = 0; g < groups.size(); ++g) heads[g].count = static_cast<uint32_t>(groups[g].size());
        const uint32_t record = firstTransition + static_cast<uint32_t>(i * sizeof(AnimTransitionData));
        const uint32_t firstGroup = Array(layout, record + offsetof(AnimTransitionData, groups), heads);
        // The patch offset is the start of the group head itself, so the reference to the
        // conditions must remain the first member of AnimConditionGroup.
        for (size_t g = 0; g < groups.size(); ++g)
            Array(layout, firstGroup + static_cast<uint32_t>(g * sizeof(AnimConditionGroup)), groups[g]);
    }
    for (size_t i = 0; i < spec.states.size(); ++i) {
        const AnimStateGraphSpec::State& s = spec.states[i];
        // The reference sits in the entry's data field; a state whose kind has no matching graph
        // leaves it unpatched.
        const uint32_t patch = firstState + static_cast<uint32_t>(i * sizeof(AnimStateEntry)) + offsetof(AnimStateEntry, data);
        if (s.kind == kAnimStatePipeline && s.pipeline) layout.Ref(patch, LayoutAnimPipelineGraph(layout, *s.pipeline));
        if (s.kind == kAnimStateGraph && s.stateGraph) layout.Ref(patch, LayoutAnimStateGraph(layout, *s.stateGraph));
    }
    return at;
}

AnimConnection AnimWire(int32_t source, uint32_t sourceSocket, int32_t destination, uint32_t destinationSocket) {
    AnimConnection c{};
    c.source = source;
    c.sourceSocket = sourceSocket;
    c.destination = destination;
    c.destinationSocket = destinationSocket;
    return c;
}

AnimPortDesc AnimPort(uint32_t valueType, uint32_t variable) {
    AnimPortDesc p{};
    p.valueType = valueType;
    p.variable = variable;
    return p;
}

std::shared_ptr<AnimPipelineGraphSpec> AnimFragmentPipeline(const AnimFragmentSpec& fragment) {
    auto graph = std::make_shared<AnimPipelineGraphSpec>();
    // The kind keeps the default of Node, and the name and fragment are written out only if that
    // is one of the factory kinds.
    AnimPipelineGraphSpec::Node node;
    node.name = kAnimNodeFragmentName;
    // The fragment is copied, so the graph does not depend on the caller's spec staying alive.
    node.fragment = std::make_shared<AnimFragmentSpec>(fragment);
    graph->nodes = {node};
    // Destination -1 is no node index: it stands for the graph itself, so socket 0 of node 0 feeds
    // the single output declared below.
    graph->connections = {AnimWire(0, 0, -1, 0)};
    graph->outputs = {AnimPort(0)};
    return graph;
}

}  // namespace datagen
