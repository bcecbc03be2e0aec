// The node factory of animation graphs: the data type name of a node entry
// maps to the function that creates the node. Registrars fill it at start-up;
// it is not changed while the game runs.
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "anim/anim_graph_nodes.h"
#include "core/containers/name_map.h"

struct AnimNodeEntry;

// Create functions take the player, the data type name and the node entry's
// name and data pointers.
using AnimNodeCreateFn = qel::IAnimGraphNode* (*)(AnimGraphPlayer* player, const char* name,
                                                 const AnimNodeEntry* entry);

class AnimNodeFactory {
public:
    using Map = qel::NameMap<AnimNodeCreateFn>;

    // The one factory, made empty on first use.
    static Map& Get();

    static int32_t LowerBound(const char* name) { return Get().LowerBound(name); }
    static int32_t Find(const char* name) { return Get().Find(name); }
    static AnimNodeCreateFn& FindOrInsert(const char* name) { return Get().FindOrInsert(name); }
    static void EraseRange(int32_t first, int32_t last) { Get().EraseRange(first, last); }
    // The node of an entry, null for an unknown name.
    static qel::IAnimGraphNode* CreateNode(AnimGraphPlayer* player, const char* name, const AnimNodeEntry* entry);
};

// Stores a create function under a name at start-up; a later registration of
// the same name replaces it.
struct AnimNodeRegistrar {
    AnimNodeRegistrar(const char* name, AnimNodeCreateFn create) { AnimNodeFactory::FindOrInsert(name) = create; }
};

// Node data type names.
inline constexpr const char kAnimNodeBlendName[] = "qel\\dtp\\animnodes\\Blend.dtp";
inline constexpr const char kAnimNodeBoneSetName[] = "qel\\dtp\\animnodes\\BoneSet.dtp";
inline constexpr const char kAnimNodeFaceFxName[] = "qel\\dtp\\animnodes\\FaceFxNode.dtp";
inline constexpr const char kAnimNodeFragmentName[] = "qel\\dtp\\animnodes\\Fragment.dtp";
inline constexpr const char kAnimNodeHostedName[] = "qel\\dtp\\animnodes\\Hosted.dtp";
inline constexpr const char kAnimNodeMirrorName[] = "qel\\dtp\\animnodes\\Mirror.dtp";
inline constexpr const char kAnimNodeModifierName[] = "qel\\dtp\\animnodes\\Modifier.dtp";
inline constexpr const char kAnimNodeOverlayName[] = "qel\\dtp\\animnodes\\OverlayPose.dtp";
inline constexpr const char kAnimNodePhysicsName[] = "qel\\dtp\\animnodes\\Physic.dtp";
inline constexpr const char kAnimNodeRagdollDataName[] = "qel\\dtp\\animnodes\\RagdollData.dtp";
inline constexpr const char kAnimNodeRagdollName[] = "qel\\dtp\\animnodes\\Ragdoll.dtp";
inline constexpr const char kAnimNodeDrivenRagdollName[] = "qel\\dtp\\animnodes\\AnimDrivenRagdoll.dtp";
inline constexpr const char kAnimNodeSyncName[] = "qel\\dtp\\animnodes\\sync.dtp";


// The bytes of node data a registered type reads (0: none); the object check
// makes sure a node's data holds them.
uint32_t AnimNodeDataSize(const char* name);

// Graph building. Indices in the data are checked: a bad connection or
// transition is skipped and a bad state or node entry gives an empty slot,
// each with a line on the error stream naming the player's owner. Null data
// gives no graph; graphs nest at most kAnimGraphMaxDepth deep.
inline constexpr int32_t kAnimGraphMaxDepth = 16;
struct AnimPipelineData;
struct AnimStateData;
qel::IAnimGraphNode* BuildAnimStateGraph(AnimGraphPlayer* player, const AnimStateData* data);
qel::IAnimGraphNode* BuildAnimPipelineGraph(AnimGraphPlayer* player, const AnimPipelineData* data);
qel::IAnimGraphNode* BuildAnimGraphNode(AnimGraphPlayer* player, const AnimNodeEntry* entry);
