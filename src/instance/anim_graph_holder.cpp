#include "instance/anim_graph_holder.h"

#include "anim/anim_pose.h"
#include "data/objects/object_definition.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"

AnimGraphHolder::AnimGraphHolder(Instance* instance) : owner(instance) { player.owner = instance; }

AnimGraphHolder::~AnimGraphHolder() {
    delete rootPose;
    delete root;
}

int32_t AnimGraphHolder::Build(const AnimGraphData&) {
    if (rootPose == nullptr) rootPose = CreateAnimPoseNode(&player, true);
    return 1;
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
    holder->Build(*block->animGraph.Get());
    instance->animGraph = holder;
    return true;
}

void INSTANCE_DestroyAnimGraph(Instance* instance) {
    if (instance == nullptr) return;
    delete static_cast<AnimGraphHolder*>(instance->animGraph);
    instance->animGraph = nullptr;
}
