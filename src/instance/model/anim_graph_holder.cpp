/*
 * Connects an animation graph player to an instance. Creation checks the object's definition,
 * builds the holder, gives the player its skeleton and graphs, and stores the holder in the
 * instance, from where destruction deletes it. In between, Update advances the player's time and
 * EvaluatePose fills matrices supplied by the caller.
 */
#include "instance/model/anim_graph_holder.h"

#include <vector>

#include "anim/anim_graph_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"

AnimGraphHolder::AnimGraphHolder(Instance* instance) : owner(instance) { player.owner = instance; }

float AnimGraphHolder::RemainingTime() {
    return player.root != nullptr ? player.root->GetRemainingTime({&player, 0}) : kAnimNoTime;
}

// Half a frame, dt = 0.5, advances the player by 50 units.
void AnimGraphHolder::Update(float dt) { player.Update(dt * 100.0f); }

bool AnimGraphHolder::EvaluatePose(qel::Matrix4* boneMatrices, int32_t count, qel::Matrix4* root) {
    // The player keeps these pointers after the call, so they are set anew for each evaluation.
    player.boneMatrices = boneMatrices;
    player.boneMatrixCount = count;
    player.rootMatrix = root;
    const bool rotated = player.EvaluatePose();
    player.Notify(owner, kAnimEventPoseEvaluated, 0);
    return rotated;
}

bool INSTANCE_CreateAnimGraph(Instance* instance, int32_t modelIndex) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // Processor flags or no graph data: the object has an animation set.
    if (block == nullptr || block->animFlags != 0 || (block->hasGraph == 0 && block->extraGraphCount == 0)) return false;
    auto* holder = new AnimGraphHolder(instance);
    if (instance->object != nullptr) holder->player.name = instance->object->name;
    // This pointer array ends with the function; the graph data it points to belongs to the
    // definition.
    std::vector<const AnimStateData*> extras(block->extraGraphCount);
    for (uint32_t g = 0; g < block->extraGraphCount; ++g) extras[g] = block->extraGraphs.Get()[g].Get();
    // The load check refused a has-graph word without a root graph.
    // Without a drawn model the graph poses the skeleton of the model's
    // segment table, as processors do.
    const Model* skeleton = instance->model;
    // The object's number is its distance from entry 0 of the tracker's table.
    if (skeleton == nullptr && instance->object != nullptr)
        skeleton = OBJECT_GetSkeleton(static_cast<int32_t>(instance->object - ObjectTracker_GetEntry(0)), modelIndex);
    holder->player.SetUp(skeleton, block->hasGraph != 0, block->animGraph.Get(), extras.data(),
                         static_cast<int32_t>(extras.size()));
    instance->animGraph = holder;
    return true;
}

void INSTANCE_DestroyAnimGraph(Instance* instance) {
    if (instance == nullptr) return;
    // Deleting null does nothing, and clearing the pointer makes a second call harmless.
    delete static_cast<AnimGraphHolder*>(instance->animGraph);
    instance->animGraph = nullptr;
}
