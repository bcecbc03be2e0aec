/*
 * Makes heap nodes for an owner, either of the fixed pose type or with type and parameter copied
 * from an entry, then advances and deletes them. The caller holds the raw pointer until it
 * destroys the node.
 */
#include "anim/anim_graph_nodes.h"

#include "anim/anim_graph_entry.h"

AnimGraphNode* CreateAnimPoseNode(AnimGraphHolder* owner) {
    auto* node = new AnimGraphNode;
    node->owner = owner;
    node->type = AnimGraphNode::kPoseNodeType;
    return node;
}

AnimGraphNode* AnimNodeFactory(AnimGraphHolder* owner, const AnimGraphEntry* entry) {
    if (entry == nullptr) return nullptr;
    auto* node = new AnimGraphNode;
    node->owner = owner;
    node->type = entry->nodeType;
    node->parameter = entry->parameter;
    return node;
}

void AnimGraphNode_Destroy(AnimGraphNode* node) { delete node; }

void AnimGraphNode_Update(AnimGraphNode* node, float dt) {
    if (node == nullptr) return;
    ++node->updates;
    node->time += dt;
}
