// The animation-graph holder of an instance whose object is animated by a
// graph instead of processors: the graph's player (which owns the root graph,
// its root pose node and the object's further graphs), made at birth.
#pragma once
#include <cstdint>

#include "anim/anim_graph_player.h"

struct AnimStateData;
struct Instance;
namespace qel {
struct Matrix4;
}  // namespace qel

class AnimGraphHolder {
public:
    explicit AnimGraphHolder(Instance* instance);
    AnimGraphHolder(const AnimGraphHolder&) = delete;
    AnimGraphHolder& operator=(const AnimGraphHolder&) = delete;

    // The graph's frame: the player advances by `dt` frames (x 100 graph units).
    void Update(float dt);
    // Graph time (hundredths of a frame) until the graph next changes.
    float RemainingTime();
    // The pose source of the matrix rebuild: the player evaluates into the
    // `count` matrices at `boneMatrices` with bone 0 hung from `root` (and
    // copied back into it), then reports event 7 to its owner. True when the
    // root rotation changed.
    bool EvaluatePose(qel::Matrix4* boneMatrices, int32_t count, qel::Matrix4* root);

    Instance* owner = nullptr;
    int32_t counters[2] = {0, 0};
    float weights[2] = {1.0f, 1.0f};
    AnimGraphPlayer player;
};

// Birth: the holder and its player when the definition has graph data (the
// has-graph word or extra graphs) and no processor flags: the root graph when
// the has-graph word is set, then the extra graphs in order, on model
// `modelIndex` of the object. True when the instance got one.
bool INSTANCE_CreateAnimGraph(Instance* instance, int32_t modelIndex = 0);
void INSTANCE_DestroyAnimGraph(Instance* instance);
