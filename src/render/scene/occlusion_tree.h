// Which part of space can be seen from one viewpoint: a binary partition by
// planes whose leaves are open (visible) or solid (hidden, optionally only
// beyond a depth plane). Nodes come in blocks of 64 from the tree's culling
// allocator and go back all at once. Trees on the scene's frame heap vanish
// with it; the others are counted and deleted at their last release.
// Least form: the record, its node pool and its teardown; building,
// narrowing and testing come with the visibility passes.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"

namespace qel {

// Node flags.
inline constexpr uint32_t kOcclusionNodeLeaf = 0x1;
inline constexpr uint32_t kOcclusionNodeSolid = 0x2;
inline constexpr uint32_t kOcclusionNodeDepthPlane = 0x4;

struct OcclusionTreeNode {
    Vector4 plane;  // (nx, ny, nz, d)
    OcclusionTreeNode* negative = nullptr;
    OcclusionTreeNode* positive = nullptr;
    uint32_t flags = 0;
};

class OcclusionTree : public RCObject {
public:
    static constexpr int32_t kNodesPerBlock = 64;

    explicit OcclusionTree(CullingAllocator* allocator = nullptr) : m_allocator(allocator) {}
    ~OcclusionTree() override { Destroy(); }

    // Gives every node block and the block list back; the tree has no root
    // afterwards.
    void Destroy();

    CullingAllocator* m_allocator;
    FrameArray<OcclusionTreeNode*> m_blocks;
    uint32_t m_currentBlock = 0;
    uint32_t m_nodesUsed = 0;
    OcclusionTreeNode* m_root = nullptr;
    uint8_t m_flags = 0;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_extents[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 m_eye;
    Vector4 m_forward;
    Vector4 m_right;
    Vector4 m_up;
    Vector4 m_shift;
    Vector4 m_clipPlane;
};

}  // namespace qel
