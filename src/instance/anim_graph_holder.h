// The animation-graph holder of an instance whose object is animated by a
// graph instead of processors: the graph's player, its root pose node and the
// root graph, made at birth.
#pragma once
#include <cstdint>

#include "anim/anim_graph_player.h"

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
};

// Birth: the holder and its nodes when the definition names a graph and no
// processor flags; true when the instance got one.
bool INSTANCE_CreateAnimGraph(Instance* instance);
void INSTANCE_DestroyAnimGraph(Instance* instance);
