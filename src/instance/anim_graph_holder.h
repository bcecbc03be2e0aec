// The animation-graph holder of an instance whose object is animated by a
// graph instead of processors: the graph's nodes, made at birth.
#pragma once
#include <cstdint>
#include <vector>

struct AnimGraphData;
struct AnimGraphNode;
struct Instance;

class AnimGraphHolder {
public:
    explicit AnimGraphHolder(Instance* instance) : owner(instance) {}
    ~AnimGraphHolder();
    AnimGraphHolder(const AnimGraphHolder&) = delete;
    AnimGraphHolder& operator=(const AnimGraphHolder&) = delete;

    // Appends the graph's root pose node and one hosted node per entry, made
    // by the node factory; returns the node count.
    int32_t Build(const AnimGraphData& graph);
    // The graph's frame: every node, the root pose node first, steps by `dt`
    // frames.
    void Update(float dt);

    Instance* owner = nullptr;
    int32_t counters[2] = {0, 0};
    float weights[2] = {1.0f, 1.0f};
    std::vector<AnimGraphNode*> nodes;
};

// Birth: the holder and its nodes when the definition names a graph and no
// processor flags; true when the instance got one.
bool INSTANCE_CreateAnimGraph(Instance* instance);
void INSTANCE_DestroyAnimGraph(Instance* instance);
