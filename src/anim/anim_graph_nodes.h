// Animation-graph nodes as the graph holder of an instance makes them from
// object data. Least form until the graph player evaluates them: a node keeps
// its type, its parameter word and its owner, every node type is hosted, and an
// update only counts itself and the time it was given.
#pragma once
#include <cstdint>

struct AnimGraphEntry;
class AnimGraphHolder;

struct AnimGraphNode {
    static constexpr uint32_t kPoseNodeType = 0xFFFFFFFFu;   // the graph's root pose node

    AnimGraphHolder* owner = nullptr;
    uint32_t type = 0;
    uint32_t parameter = 0;
    int32_t updates = 0;
    float time = 0.0f;
};

// The root pose node of a graph.
AnimGraphNode* CreateAnimPoseNode(AnimGraphHolder* owner);
// The hosted node of one graph entry; null when the entry is null.
AnimGraphNode* AnimNodeFactory(AnimGraphHolder* owner, const AnimGraphEntry* entry);
void AnimGraphNode_Destroy(AnimGraphNode* node);
// One frame of `dt` frames for the node.
void AnimGraphNode_Update(AnimGraphNode* node, float dt);
