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

AnimGraphHolder::~AnimGraphHolder() {
    delete rootPose;
    delete root;
}

bool AnimGraphHolder::Build(const AnimStateData& graph) {
    if (rootPose == nullptr) rootPose = CreateAnimPoseNode(&player, true);
    if (root != nullptr) return true;
    // Poses hold kAnimPoseBones bones: a bigger skeleton cannot be animated by a graph.
    if (player.model != nullptr && player.model->segmentCount > kAnimPoseBones) {
        std::fprintf(stderr, "Animation graph of %s: the model has %d bones, more than %d\n",
                     player.name != nullptr ? player.name : "an object", player.model->segmentCount, kAnimPoseBones);
        return false;
    }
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
    context.timeStep = dt * 100.0f;
    root->Update(context);
}

bool INSTANCE_CreateAnimGraph(Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // Processor flags or no graph: the object has an animation set.
    if (block == nullptr || block->animFlags != 0 || block->animGraph.IsNull()) return false;
    auto* holder = new AnimGraphHolder(instance);
    if (instance->object != nullptr) holder->player.name = instance->object->name;
    holder->Build(*block->animGraph.Get());
    instance->animGraph = holder;
    return true;
}

void INSTANCE_DestroyAnimGraph(Instance* instance) {
    if (instance == nullptr) return;
    delete static_cast<AnimGraphHolder*>(instance->animGraph);
    instance->animGraph = nullptr;
}
