// A sub-graph of connected pipeline nodes with ports. Two embedded forward
// nodes form its faces: requests and values cross the boundary through them.
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"

struct AnimPipelineData;

namespace qel {

// Input socket i and output socket i form pass-through pair i.
class AnimForwardNode : public AnimPipelineNode {
public:
    using AnimPipelineNode::AnimPipelineNode;

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;
};

class AnimPipelineGraph : public AnimPipelineNode {
public:
    AnimPipelineGraph(AnimGraphPlayer* graphPlayer, const AnimPipelineData* graphData, int32_t nodeCount);
    ~AnimPipelineGraph() override;

    float GetRemainingTime(const AnimTimeQuery& query) override { return outputFace.GetRemainingTime(query); }
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override {
        outputFace.GetPlayTime(query, time, duration);
    }
    void Update(const AnimUpdateContext& context) override { outputFace.Update(context); }
    AnimOutputSocket* GetOutput() override { return GetOutputSocket(0); }
    AnimOutputSocket* GetOutputSocket(uint32_t index) override { return outputFace.GetOutputSocket(index); }
    AnimInputSocket* GetInputSocket(uint32_t index) override { return inputFace.GetInputSocket(index); }
    // Offered to every node; true when any took it.
    bool HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) override;
    void Deactivate(Instance* owner) override;
    // Only what lies behind output port 0 is activated.
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    AnimForwardNode outputFace;
    AnimForwardNode inputFace;
    const AnimPipelineData* data = nullptr;
    DynArray<IAnimGraphNode*> nodes;   // owned; an entry may be empty
};

}  // namespace qel
