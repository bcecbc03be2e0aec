// Which part of space can be seen from one viewpoint: a binary partition by
// planes whose leaves are open (visible) or solid (hidden, optionally only
// beyond a depth plane). Nodes come in blocks of 64 from the tree's culling
// allocator and go back all at once. Trees on the scene's frame heap vanish
// with it; the others are counted and deleted at their last release.
//
// Building (occlusion_tree_build.cpp): occluders make the space behind them
// solid, portals narrow a tree to what passes through them. Queries
// (occlusion_tree_query.cpp): a culling volume is hidden only when every part
// of it lies in solid space.
//
// When the allocator cannot supply a node block (a full frame heap), the
// operation that asked stops, and the tree falls back to one open leaf: flags,
// depth range and clip plane stay, so nothing that could be seen is hidden.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/culling_volume.h"

namespace qel {

struct RenderViewDesc;
struct OccluderData;
struct CellPortal;

// Node flags.
inline constexpr uint32_t kOcclusionNodeLeaf = 0x1;
inline constexpr uint32_t kOcclusionNodeSolid = 0x2;
inline constexpr uint32_t kOcclusionNodeDepthPlane = 0x4;

// Tree flags.
inline constexpr uint8_t kOcclusionTreePerspective = 0x01;
inline constexpr uint8_t kOcclusionTreeDepthRange = 0x02;
inline constexpr uint8_t kOcclusionTreeClipPlane = 0x04;
inline constexpr uint8_t kOcclusionTreeTrackExtents = 0x08;
inline constexpr uint8_t kOcclusionTreeExtentsValid = 0x10;

struct OcclusionTreeNode {
    Vector3 plane;  // (nx, ny, nz, d)
    OcclusionTreeNode* negative = nullptr;
    OcclusionTreeNode* positive = nullptr;
    uint32_t flags = 0;

    bool IsLeaf() const { return (flags & kOcclusionNodeLeaf) != 0; }
    bool IsSolid() const { return (flags & kOcclusionNodeSolid) != 0; }
    bool HasDepthPlane() const { return (flags & kOcclusionNodeDepthPlane) != 0; }
};

// A convex polygon being filtered: vertices with one bit per edge (edge i runs
// from vertex i to vertex i + 1, the last back to vertex 0; a set bit marks an
// outline edge). A working polygon holds kMaxVertices; the one slot more takes
// the extra vertex a cut can add, so that a piece that outgrew its room can be
// told apart (Fits) rather than written past the end. Edge bits exist for the
// first 64 edges only.
struct OcclusionPolygon {
    static constexpr int32_t kMaxVertices = 64;
    Vector3 vertices[kMaxVertices + 1];
    uint64_t edgeBits = 0;
    int32_t count = 0;

    bool Empty() const { return count < 3; }
    bool Fits() const { return count <= kMaxVertices; }
    bool EdgeBit(int32_t i) const { return i < 64 && ((edgeBits >> i) & 1u) != 0; }
    void SetAllEdgeBits() { edgeBits = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1u; }
};

// The separating-axis description of a tree's narrowed view frustum: 8
// points, 5 plane normals (forward, then the four sides), 6 edge directions
// (right, up, the four side edges) and the point interval on every normal.
struct FrustumPolytope {
    uint32_t pointCount = 8;
    uint32_t planeCount = 5;
    uint32_t edgeCount = 6;
    uint32_t vectorCount = 19;
    Vector3 points[8];
    Vector3 normals[5];
    Vector3 edges[6];
    float ranges[5][2] = {};  // (min, max) of dot(normal, point) over the points
};

// The convex hull of a view frustum for BuildCasterTree: faces 0 near, 1 far,
// 2-5 the sides (outward planes), corners 0-3 on the near plane and 4-7 on the
// far plane, joined by a fixed edge topology.
struct FrustumHull {
    Vector3 planes[6];
    Vector3 corners[8];
};

// A settled three-valued answer: 0 hidden, 1 partly visible, 2 fully visible,
// and the node where it was decided.
struct OcclusionClass {
    int32_t result = 0;
    const OcclusionTreeNode* node = nullptr;
};

// A list of points whose hull is tested (IntersectsPointSet).
struct OcclusionPointSet {
    const Vector3* points = nullptr;
    int32_t count = 0;
};

class OcclusionTree : public RCObject {
public:
    static constexpr int32_t kNodesPerBlock = 64;

    // Empty: perspective, no root. A build fills it.
    explicit OcclusionTree(CullingAllocator* allocator = nullptr);
    // One open leaf: everything is visible from the point (perspective) or
    // along the direction (parallel).
    OcclusionTree(const Vector3& viewpoint, bool perspective, CullingAllocator* allocator);
    // A deep copy into a pool of its own, from the same allocator.
    OcclusionTree(const OcclusionTree& source);
    OcclusionTree& operator=(const OcclusionTree&) = delete;
    ~OcclusionTree() override { Reset(); }

    // Gives every node block and the block list back; no root afterwards.
    void Reset();
    void Destroy() { Reset(); }
    // A zeroed node from the pool; null when no block could be had (the tree
    // then remembers the failure until the running operation falls back).
    OcclusionTreeNode* AllocNode();

    // --- View set-up ---
    void BuildFromView(const RenderViewDesc& view);
    // The square pyramid around a cone (BuildCone's kind): apex at the
    // cone's origin, its far square around the far disc, depth-ranged from
    // the origin to the cone's length. Flags and clip plane as a light's.
    void BuildFromCone(const CullingVolume& cone);
    // The plane through the edge a -> b and the viewpoint (or the view
    // direction); zero when the edge gives no plane.
    Vector3 MakeEdgePlane(const Vector3& a, const Vector3& b) const;
    void SetClipPlane(const Vector3& plane);
    bool GetClipPlane(Vector3& plane) const;
    void Shift(const Vector3& delta);
    void TransformFrom(const OcclusionTree& source, const Matrix4& matrix);
    void GrowExtents(const Vector3* points, int32_t count);
    // Writes the narrowed view frustum; returns the address just past it.
    void* BuildFrustumPolytope(FrustumPolytope& out) const;

    // --- Building ---
    bool ExtractSilhouette(const OccluderData& mesh, OcclusionPolygon& out) const;
    bool AddOccluder(const OccluderData& mesh);
    bool InsertOccluder(OcclusionTreeNode* node, const OcclusionPolygon& polygon, const CullingBox& box,
                        const Vector3& depthPlane);
    void Simplify(OcclusionTreeNode* node);
    bool ClipThroughPortals(const OcclusionTree& source, const CellPortal* const* portals, uint32_t count,
                            OcclusionTree* unionTree);
    void FilterPolygon(OcclusionTreeNode* node, const OcclusionTreeNode* sourceRoot, const OcclusionPolygon& polygon,
                       const CellPortal& portal, OcclusionTree* unionTree);
    void InsertAtLeaf(OcclusionTreeNode* leaf, const OcclusionTreeNode* sourceNode, const OcclusionPolygon& polygon,
                      const CellPortal& portal, OcclusionTree* unionTree);
    void UnionInsert(OcclusionTreeNode* node, const OcclusionPolygon& polygon, const CullingBox& box);
    void BuildCasterTree(const FrustumHull& hull, const Vector3& direction, bool perspective);
    static void SplitPolygon(const OcclusionPolygon& polygon, const Vector3& plane, OcclusionPolygon& negative,
                             OcclusionPolygon& positive);

    // --- Queries ---
    bool Intersects(const CullingVolume& volume, bool skipClipPlane) const;
    bool IntersectsSphere(const CullingVolume& sphere, bool skipClipPlane) const;
    bool IntersectsCone(const CullingVolume& cone, bool skipClipPlane) const;
    bool IntersectsBox(const CullingVolume& box, bool skipClipPlane) const;
    bool IntersectsPointSet(const OcclusionPointSet& points, bool skipClipPlane) const;
    bool RangeTest(const CullingVolume& volume, bool skipClipPlane) const;
    bool RangeTest(const CullingBox& box, bool skipClipPlane) const;
    bool RangeTest(const OcclusionPointSet& points, bool skipClipPlane) const;
    bool Descend(const OcclusionTreeNode* node, const CullingVolume& volume) const;
    bool Descend(const OcclusionTreeNode* node, const OcclusionPointSet& points) const;
    static OcclusionClass ClassifyBox(const OcclusionTreeNode* node, const CullingBox& box);
    static int32_t PolytopeOverlapsBox(const CullingVolume& box, const FrustumPolytope& polytope);

    bool IsPerspective() const { return (m_flags & kOcclusionTreePerspective) != 0; }
    // Nodes handed out since the pool last restarted (for tests and counts).
    uint32_t NodesInUse() const { return m_currentBlock * kNodesPerBlock + m_nodesUsed; }

    CullingAllocator* m_allocator;
    FrameArray<OcclusionTreeNode*> m_blocks;
    uint32_t m_currentBlock = 0;
    uint32_t m_nodesUsed = 0;
    OcclusionTreeNode* m_root = nullptr;
    uint8_t m_flags = kOcclusionTreePerspective;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_extents[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Vector3 m_eye;
    Vector3 m_forward;
    Vector3 m_right;
    Vector3 m_up;
    Vector3 m_shift;
    Vector3 m_clipPlane{0.0f, 0.0f, -1.0f, 0.0f};
    // Set by AllocNode when a block could not be had; cleared by the fallback.
    bool m_outOfNodes = false;
    // The open leaf the tree falls back to when it has no block at all.
    OcclusionTreeNode m_spareLeaf;

    // The four edge planes of the corners c0..c3 (in that winding), each
    // with a solid outside, ending in an open leaf; an open leaf alone when
    // nodes run out.
    void BuildEdgeChain(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& c3);
    // Restarts the pool from its first block (the blocks stay).
    void RestartPool();
    // After a failed allocation: the root becomes one open leaf.
    void FallBackToOpenLeaf();
    OcclusionTreeNode* CopyNodes(const OcclusionTreeNode* source, const Matrix4* transform);
};

}  // namespace qel
