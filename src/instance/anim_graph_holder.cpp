/*
 * Builds, updates and frees the animation graphs of one instance. Creation reads the instance's
 * definition block, builds the root graph and any extra graphs against the holder's own player,
 * and stores the holder in the instance until it is destroyed. Update advances the root graph
 * only; the extra graphs are just built and owned here.
 */
#include "instance/anim_graph_holder.h"

#include <cstdio>

#include "anim/anim_node_factory.h"
#include "anim/anim_pose.h"
#include "render/backend/model.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"

AnimGraphHolder::AnimGraphHolder(Instance* instance) : owner(instance) { player.owner = instance; }

// The graphs were built with a pointer to `player`, a member that is still alive while this body
// runs.
AnimGraphHolder::~AnimGraphHolder() {
    delete rootPose;
    delete root;
    for (qel::IAnimGraphNode* graph : subGraphs) delete graph;
}

bool AnimGraphHolder::ModelFits() const {
    // Poses hold kAnimPoseBones bones: a bigger skeleton cannot be animated by a graph.
    if (player.model == nullptr || player.model->segmentCount <= kAnimPoseBones) return true;
    std::fprintf(stderr, "Animation graph of %s: the model has %d bones, more than %d\n",
                 player.name != nullptr ? player.name : "an object", player.model->segmentCount, kAnimPoseBones);
    return false;
}

bool AnimGraphHolder::AddSubGraph(const AnimStateData& graph) {
    if (!ModelFits()) return false;
    qel::IAnimGraphNode* built = BuildAnimStateGraph(&player, &graph);
    // A failed build is not appended, so the list holds no null graphs.
    if (built == nullptr) return false;
    subGraphs.Append(built);
    return true;
}

bool AnimGraphHolder::Build(const AnimStateData& graph) {
    // Made before anything can fail, so the pose node exists even when no root graph does. A later
    // call with a root in place changes nothing and returns true.
    if (rootPose == nullptr) rootPose = CreateAnimPoseNode(&player, true);
    if (root != nullptr) return true;
    if (!ModelFits()) return false;
    root = BuildAnimStateGraph(&player, &graph);
    if (root == nullptr) return false;
    rootPose->GetInputSocket(0)->Connect(root->GetOutput());
    root->Activate(owner, 0.0f, 0);
    return true;
}

float AnimGraphHolder::RemainingTime() {
    return root != nullptr ? root->GetRemainingTime({&player, 0}) : kAnimNoTime;
}

void AnimGraphHolder::Update(float dt) {
    if (root == nullptr) return;
    AnimUpdateContext context;
    context.owner = owner;
    // The graph's step is a hundred times `dt`: 0.02 becomes 2.
    context.timeStep = dt * 100.0f;
    root->Update(context);
}

bool INSTANCE_CreateAnimGraph(Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // Processor flags or no graph data: the object has an animation set.
    if (block == nullptr || block->animFlags != 0 || (block->hasGraph == 0 && block->extraGraphCount == 0)) return false;
    auto* holder = new AnimGraphHolder(instance);
    if (instance->object != nullptr) holder->player.name = instance->object->name;
    // The load check refused a has-graph word without a root graph.
    if (block->hasGraph != 0 && !block->animGraph.IsNull()) holder->Build(*block->animGraph.Get());
    // Covers a block with extra graphs only, for which Build never ran.
    if (holder->rootPose == nullptr) holder->rootPose = CreateAnimPoseNode(&holder->player, true);
    for (uint32_t g = 0; g < block->extraGraphCount; ++g)
        if (const AnimStateData* extra = block->extraGraphs.Get()[g].Get()) holder->AddSubGraph(*extra);
    instance->animGraph = holder;
    return true;
}

void INSTANCE_DestroyAnimGraph(Instance* instance) {
    if (instance == nullptr) return;
    // The cast must match the type INSTANCE_CreateAnimGraph stored. Clearing the pointer
    // afterwards makes a second call harmless.
    delete static_cast<AnimGraphHolder*>(instance->animGraph);
    instance->animGraph = nullptr;
}
