/*
 * Routes requests through a nested graph by port number: a request for output i goes to whatever
 * feeds input i, and the value that arrives is copied to output i. Time, update and evaluate
 * requests on the graph enter at its output face, while messages and deactivation skip the faces
 * and walk the node array directly.
 */
#include "anim/anim_pipeline_graph.h"

namespace qel {

namespace {

// A port without a socket makes a request do nothing, or give kAnimNoTime; with 2 inputs, index 2
// is refused.
bool Has(const DynArray<AnimInputSocket*>& inputs, uint32_t i) { return i < static_cast<uint32_t>(inputs.Count()); }

}  // namespace

float AnimForwardNode::GetRemainingTime(const AnimTimeQuery& query) {
    return Has(inputs, query.outputIndex) ? GetInputSocket(query.outputIndex)->GetRemainingTime(query) : kAnimNoTime;
}

void AnimForwardNode::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    if (Has(inputs, query.outputIndex)) GetInputSocket(query.outputIndex)->GetPlayTime(query, time, duration);
}

void AnimForwardNode::Update(const AnimUpdateContext& context) {
    if (!Has(inputs, context.outputIndex)) return;
    AnimInputSocket* in = GetInputSocket(context.outputIndex);
    // Pulled first, because its value is what the output copies.
    in->Update(context);
    if (context.outputIndex < static_cast<uint32_t>(outputs.Count())) GetOutputSocket(context.outputIndex)->SetValue(in->value);
}

void AnimForwardNode::Evaluate(const AnimEvalContext& context) {
    if (!Has(inputs, context.outputIndex)) return;
    AnimInputSocket* in = GetInputSocket(context.outputIndex);
    in->Evaluate(context);
    if (context.outputIndex < static_cast<uint32_t>(outputs.Count())) GetOutputSocket(context.outputIndex)->SetValue(in->value);
}

void AnimForwardNode::Activate(Instance* owner, float startTime, uint32_t outputIndex) {
    if (!Has(inputs, outputIndex)) return;
    // The connection's own index goes upstream, not this node's: input 1 fed by a node's output 0
    // activates that node with 0.
    if (AnimOutputSocket* up = GetInputSocket(outputIndex)->connection) up->owner->Activate(owner, startTime, up->index);
}

AnimPipelineGraph::AnimPipelineGraph(AnimGraphPlayer* graphPlayer, const AnimPipelineData* graphData, int32_t nodeCount)
    : AnimPipelineNode(graphPlayer), outputFace(graphPlayer), inputFace(graphPlayer), data(graphData) {
    nodes.Resize(nodeCount, nullptr);
}

AnimPipelineGraph::~AnimPipelineGraph() {
    // Empty entries need no check, since deleting null does nothing.
    for (IAnimGraphNode* n : nodes) delete n;
    nodes.Clear();
}

bool AnimPipelineGraph::HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) {
    bool handled = false;
    for (IAnimGraphNode* n : nodes)
        if (n != nullptr && n->HandleMessage(owner, message, argument, params)) handled = true;
    return handled;
}

void AnimPipelineGraph::Deactivate(Instance* owner) {
    for (IAnimGraphNode* n : nodes)
        if (n != nullptr) n->Deactivate(owner);
}

void AnimPipelineGraph::Activate(Instance* owner, float startTime, uint32_t) { outputFace.Activate(owner, startTime, 0); }

}  // namespace qel
