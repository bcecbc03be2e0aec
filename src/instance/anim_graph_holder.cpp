#include "instance/anim_graph_holder.h"

#include "anim/anim_graph_nodes.h"
#include "data/objects/object_definition.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"

AnimGraphHolder::~AnimGraphHolder() {
    for (AnimGraphNode* node : nodes) AnimGraphNode_Destroy(node);
}

int32_t AnimGraphHolder::Build(const AnimGraphData& graph) {
    nodes.push_back(CreateAnimPoseNode(this));
    const AnimGraphEntry* entries = graph.entries.Get();
    for (uint32_t i = 0; i < graph.entryCount && entries != nullptr; ++i)
        if (AnimGraphNode* node = AnimNodeFactory(this, &entries[i])) nodes.push_back(node);
    return static_cast<int32_t>(nodes.size());
}

void AnimGraphHolder::Update(float dt) {
    for (AnimGraphNode* node : nodes) AnimGraphNode_Update(node, dt);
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
