// The state machine of an animation graph: each state is a sub-graph, one is
// current, and transitions move to another state on a message (message 0: on
// every update) when their conditions hold, switching at once or cross-fading
// through the graph's blender, optionally from frozen snapshot poses.
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "anim/anim_pose.h"

struct AnimStateData;
struct AnimTransitionData;

// A caller's override of a transition's data. Times in frames.
struct AnimTransitionParams {
    uint8_t snapshotSource = 0;
    uint8_t snapshotTarget = 0;
    float targetFrames = 0.0f;
    float blendFrames = 0.0f;
};

// Comparison operators of conditions: 0 less, 1 less or equal, 2 equal,
// 3 greater or equal, 4 greater; any other: false.
bool AnimCompare(float left, uint32_t op, float right);

namespace qel {
class AnimStateGraph;

// A transition of a state graph at run time. In qel: the processors' fade
// record owns the plain name.
struct AnimTransition {
    qel::AnimStateGraph* graph = nullptr;
    qel::IAnimGraphNode* from = nullptr;
    qel::IAnimGraphNode* to = nullptr;
    const AnimTransitionData* data = nullptr;

    // Whether the transition fires on `message`: its message id matches and
    // one of its condition groups holds (or it has none, or `force`).
    bool Test(int32_t message, bool force) const;
};

// The blender: input 0 the source, input 1 the target.
class AnimInterpNode : public AnimPipelineNode {
public:
    using AnimPipelineNode::AnimPipelineNode;

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override {
        GetInputSocket(1)->GetPlayTime(query, time, duration);
    }
    void Update(const AnimUpdateContext& context) override;
    // Source at (1 - t), target at t; the target alone gives the root motion.
    void Evaluate(const AnimEvalContext& context) override;
    void Deactivate(Instance* owner) override;
    virtual void StartBlend(Instance* owner, AnimTransition* blended, const AnimTransitionParams& params);
    virtual bool IsBlending() { return done == 0; }

    float t = 1.0f;
    float duration = 0.0f;
    uint8_t done = 1;
    AnimTransition* transition = nullptr;

private:
    void Finish();
};

class AnimStateGraph : public IAnimGraphNode {
public:
    AnimStateGraph(AnimGraphPlayer* graphPlayer, const AnimStateData* graphData);
    ~AnimStateGraph() override;
    AnimStateGraph(const AnimStateGraph&) = delete;
    AnimStateGraph& operator=(const AnimStateGraph&) = delete;

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override { inner.Evaluate(context); }
    bool IsFinished() override { return false; }
    AnimOutputSocket* GetOutput() override { return &output; }
    AnimOutputSocket* GetOutputSocket(uint32_t) override { return &output; }
    AnimInputSocket* GetInputSocket(uint32_t) override { return nullptr; }
    bool HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) override;
    void Deactivate(Instance* owner) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    // Fires the first transition from the current state that passes; true when one did.
    bool TryTransition(Instance* owner, int32_t message, const AnimTransitionParams* params);
    // Whether a transition from the current state (the initial one before
    // the graph ran) would fire on `message` now; nothing changes.
    bool WouldTransition(int32_t message) const;

    AnimGraphPlayer* player = nullptr;
    DynArray<IAnimGraphNode*> states;         // owned; an entry may be empty
    DynArray<AnimTransition*> transitions;    // owned
    IAnimGraphNode* previous = nullptr;
    IAnimGraphNode* current = nullptr;
    IAnimGraphNode* initial = nullptr;
    AnimTransition* currentTransition = nullptr;
    AnimOutputSocket output;
    AnimInputSocket inner;
    const AnimStateData* data = nullptr;
    AnimInterpNode* blender = nullptr;
    AnimPoseNode* snapshots[3] = {nullptr, nullptr, nullptr};
    uint32_t sourceSnapshot = 0;
    uint8_t wasBlending = 0;
    float timeInState = 0.0f;
};

}  // namespace qel

// The blender of a state graph: two pose inputs, one pose output.
qel::AnimInterpNode* CreateStateGraphBlender(AnimGraphPlayer* player);
