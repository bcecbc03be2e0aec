// Animation graphs as object data: a state graph of states (pipeline graphs or
// nested state graphs) and transitions, laid out with the records of
// anim/anim_graph_data.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_graph_data.h"
#include "datagen/section_layout.h"

namespace datagen {

struct AnimStateGraphSpec;
struct AnimPipelineGraphSpec;

// The data of a "Fragment.dtp" node.
struct AnimFragmentSpec {
    uint16_t entry = kAnimFragmentNoEntry;
    bool playOnce = false;
    float rate = 1.0f;
    std::vector<int16_t> loopMessages;
    std::vector<int16_t> endMessages;
};

struct AnimPipelineGraphSpec {
    struct Node {
        uint32_t kind = kAnimNodeFactory;
        std::string name;                      // factory kinds: the data type name
        std::vector<uint8_t> data;             // factory kinds: the node's data, unless a fragment
        std::shared_ptr<AnimFragmentSpec> fragment;
        std::shared_ptr<AnimPipelineGraphSpec> pipeline;     // kind kAnimNodePipeline
        std::shared_ptr<AnimStateGraphSpec> stateGraph;      // kind kAnimNodeStateGraph
    };
    std::vector<Node> nodes;
    std::vector<AnimConnection> connections;
    std::vector<AnimPortDesc> inputs;
    std::vector<AnimPortDesc> outputs;
};

struct AnimStateGraphSpec {
    struct State {
        uint32_t kind = kAnimStatePipeline;
        std::shared_ptr<AnimPipelineGraphSpec> pipeline;
        std::shared_ptr<AnimStateGraphSpec> stateGraph;
    };
    struct Transition {
        AnimTransitionData record{};           // its group fields are filled in
        std::vector<std::vector<AnimCondition>> groups;
    };
    std::vector<State> states;
    std::vector<Transition> transitions;
    uint32_t initial = 0;
};

// Appends the graph; returns its offset.
uint32_t LayoutAnimStateGraph(SectionLayout& layout, const AnimStateGraphSpec& spec);
uint32_t LayoutAnimPipelineGraph(SectionLayout& layout, const AnimPipelineGraphSpec& spec);

// A connection and a port in one expression.
AnimConnection AnimWire(int32_t source, uint32_t sourceSocket, int32_t destination, uint32_t destinationSocket);
AnimPortDesc AnimPort(uint32_t valueType, uint32_t variable = 0);

// A pipeline graph of one fragment node whose output is output port 0.
std::shared_ptr<AnimPipelineGraphSpec> AnimFragmentPipeline(const AnimFragmentSpec& fragment);

}  // namespace datagen
