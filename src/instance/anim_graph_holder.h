// The animation-graph holder of an instance whose object is animated by a
// graph instead of processors: the graph's player, its root pose node and the
// root graph, made at birth.
#pragma once
#include <cstdint>

#include "anim/anim_graph_player.h"
#include "core/containers/dyn_array.h"

struct AnimStateData;
struct Instance;
namespace qel {
class AnimPoseNode;
class IAnimGraphNode;
}  // namespace qel

class AnimGraphHolder {
public:
    explicit AnimGraphHolder(Instance* instance);
    ~AnimGraphHolder();
    AnimGraphHolder(const AnimGraphHolder&) = delete;
    AnimGraphHolder& operator=(const AnimGraphHolder&) = delete;

    // Builds the root state graph, connects the root pose node to it and
    // activates it; false when no graph could be built.
    bool Build(const AnimStateData& graph);
    // Builds one more state graph of the object's list into the sub-graphs
    // (neither connected nor activated); false when it could not be built.
    bool AddSubGraph(const AnimStateData& graph);
    // The graph's frame: the root steps by `dt` frames.
    void Update(float dt);
    // Graph time (hundredths of a frame) until the graph next changes.
    float RemainingTime();

    Instance* owner = nullptr;
    int32_t counters[2] = {0, 0};
    float weights[2] = {1.0f, 1.0f};
    AnimGraphPlayer player;
    qel::AnimPoseNode* rootPose = nullptr;
    qel::IAnimGraphNode* root = nullptr;
    qel::DynArray<qel::IAnimGraphNode*> subGraphs;   // owned

private:
    // False (with a line) when the model has more bones than a pose holds.
    bool ModelFits() const;
};

// Birth: the holder and its nodes when the definition has graph data (the
// has-graph word or extra graphs) and no processor flags: the root graph when
// the has-graph word is set, then the extra graphs in order. True when the
// instance got one.
bool INSTANCE_CreateAnimGraph(Instance* instance);
void INSTANCE_DestroyAnimGraph(Instance* instance);
