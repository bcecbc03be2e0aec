/*
 * Sets up the tree's viewpoint and node pool, builds the starting four-sided view from a camera or
 * a cone, and shifts, transforms or copies finished trees. Planes are stored as (n, d) with n . x
 * = d, and the starting view's planes have their solid side on the positive side. A build first
 * writes flags, eye and axes, since MakeEdgePlane reads them, then restarts the pool and chains
 * nodes from AllocNode. A failed allocation sets m_outOfNodes, and the running operation ends in
 * FallBackToOpenLeaf. BuildFrustumPolytope turns the window in m_extents and the depth range back
 * into a frustum.
 */
#include "render/scene/occlusion_tree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/scene/render_view_desc.h"

namespace qel {

namespace {

constexpr int32_t kNodeBlockTag = 0x4F43;  // names the storage of node blocks

Vector3 Row(const Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]); }

// The camera matrix applied to (x, y, 1) as a point.
Vector3 CameraPoint(const Matrix4& camera, float x, float y) {
    Vector3 p;
    Matrix4TransformPoint(p, camera, Vector3(x, y, 1.0f));
    return p;
}

// The plane through P, Q and R: n = normalize((Q - P) x (R - P)), d = n . P.
// A degenerate triangle gives the zero plane.
Vector3 PlaneThrough(const Vector3& p, const Vector3& q, const Vector3& r) {
    Vector3 n;
    Vector3Cross(n, q - p, r - p);
    n.w = 0.0f;
    // BuildChain tests for this zero normal and skips the edge.
    if (!Vector3CanNormalize(n)) return Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3Normalize(n);
    n.w = Vector3Dot(n, p);
    return n;
}

// A plane moved by a rigid matrix: n' = R n, d' = d + T . n'.
Vector3 TransformPlane(const Vector3& plane, const Matrix4& m) {
    // Rotating n like a direction holds only for a rigid matrix; scale would need the inverse
    // transpose. Example: (1, 0, 0, 2) moved by T = (3, 0, 0) gets d' = 2 + 3 = 5.
    Vector3 n;
    Matrix4TransformVector(n, m, Vector3(plane.x, plane.y, plane.z));
    n.w = plane.w + Vector3Dot(Row(m, 3), n);
    return n;
}

}  // namespace

OcclusionTree::OcclusionTree(CullingAllocator* allocator) : m_allocator(allocator) {}

OcclusionTree::OcclusionTree(const Vector3& viewpoint, bool perspective, CullingAllocator* allocator)
    : m_allocator(allocator) {
    m_flags = perspective ? kOcclusionTreePerspective : 0;
    if (perspective)
        m_eye = Vector3(viewpoint.x, viewpoint.y, viewpoint.z, viewpoint.w);
    else
        m_forward = Vector3(viewpoint.x, viewpoint.y, viewpoint.z, viewpoint.w);
    m_root = AllocNode();
    if (m_root == nullptr) {
        FallBackToOpenLeaf();
        return;
    }
    m_root->flags = kOcclusionNodeLeaf;
}

// The block list and pool counters are left at their defaults, so the copy allocates its own nodes
// and shares none with the source.
OcclusionTree::OcclusionTree(const OcclusionTree& source) : RCObject(), m_allocator(source.m_allocator) {
    m_flags = source.m_flags;
    m_near = source.m_near;
    m_far = source.m_far;
    std::copy(source.m_extents, source.m_extents + 4, m_extents);
    m_eye = source.m_eye;
    m_forward = source.m_forward;
    m_right = source.m_right;
    m_up = source.m_up;
    m_shift = source.m_shift;
    m_clipPlane = source.m_clipPlane;
    if (source.m_root != nullptr) {
        m_root = CopyNodes(source.m_root, nullptr);
        if (m_outOfNodes) FallBackToOpenLeaf();
    }
}

void OcclusionTree::Reset() {
    if (m_allocator != nullptr) {
        // The list holds the only pointers to the blocks, so they are freed before it is released.
        for (int32_t i = 0; i < m_blocks.count; ++i) {
            CullingArrayRecord block{m_blocks[i], kNodesPerBlock};
            m_allocator->Free(block);
        }
        m_blocks.Release(*m_allocator);
    }
    m_blocks.Forget();
    m_flags &= static_cast<uint8_t>(~kOcclusionTreeExtentsValid);
    m_currentBlock = 0;
    m_nodesUsed = 0;
    m_root = nullptr;
    m_outOfNodes = false;
}

// Nodes handed out earlier will be overwritten by later AllocNode calls, so no pointer to them may
// be used after this.
void OcclusionTree::RestartPool() {
    m_currentBlock = 0;
    m_nodesUsed = 0;
    m_root = nullptr;
    m_outOfNodes = false;
}

// A block is requested only when a node needs it: the 64th node sets m_nodesUsed to 0 and
// m_currentBlock to 1, and the 65th call fetches the second block. After RestartPool the existing
// blocks are reused first.
OcclusionTreeNode* OcclusionTree::AllocNode() {
    if (m_currentBlock >= static_cast<uint32_t>(m_blocks.count)) {
        CullingArrayRecord block;
        if (m_allocator == nullptr ||
            m_allocator->Allocate(block, sizeof(OcclusionTreeNode), kNodesPerBlock, kNodeBlockTag) == nullptr ||
            block.capacity < kNodesPerBlock) {
            if (block.data != nullptr) m_allocator->Free(block);
            m_outOfNodes = true;
            return nullptr;
        }
        // The list may itself fail to grow. The new block is not in it then, so Reset could not
        // find it and it is freed here.
        if (!m_blocks.Append(*m_allocator, static_cast<OcclusionTreeNode*>(block.data), kNodeBlockTag)) {
            m_allocator->Free(block);
            m_outOfNodes = true;
            return nullptr;
        }
    }
    // The slot may hold a node from before a restart. The new node has flags 0, which reads as an
    // inner node, so the caller must set a leaf flag or both children.
    OcclusionTreeNode* node = new (&m_blocks[static_cast<int32_t>(m_currentBlock)][m_nodesUsed]) OcclusionTreeNode{};
    if (++m_nodesUsed == static_cast<uint32_t>(kNodesPerBlock)) {
        m_nodesUsed = 0;
        ++m_currentBlock;
    }
    return node;
}

void OcclusionTree::FallBackToOpenLeaf() {
    // Restarting first means AllocNode can fail only when the tree owns no block.
    RestartPool();
    OcclusionTreeNode* leaf = AllocNode();  // node 0 of the first block when there is one
    if (leaf == nullptr) {
        // Cleared because inserts since an earlier fallback may have turned the spare leaf into an
        // inner node.
        m_spareLeaf = OcclusionTreeNode{};
        leaf = &m_spareLeaf;
    }
    leaf->flags = kOcclusionNodeLeaf;
    m_root = leaf;
    // Cleared last, as the AllocNode call above may have set it again.
    m_outOfNodes = false;
}

OcclusionTreeNode* OcclusionTree::CopyNodes(const OcclusionTreeNode* source, const Matrix4* transform) {
    OcclusionTreeNode* node = AllocNode();
    if (node == nullptr) return nullptr;
    node->plane = source->plane;
    node->flags = source->flags;
    // In other leaves the plane is unused and may be left over from an earlier state, so it is
    // copied unchanged.
    const bool hasPlane = !source->IsLeaf() || (source->IsSolid() && source->HasDepthPlane());
    if (transform != nullptr && hasPlane) node->plane = TransformPlane(source->plane, *transform);
    if (!source->IsLeaf()) {
        if (source->negative == nullptr || source->positive == nullptr) {
            // Every inner node has two children; one that lacks a child
            // cannot be tested, so it is kept as an open leaf.
            node->flags = kOcclusionNodeLeaf;
            return node;
        }
        node->negative = CopyNodes(source->negative, transform);
        if (node->negative == nullptr) return nullptr;
        node->positive = CopyNodes(source->positive, transform);
        if (node->positive == nullptr) return nullptr;
    }
    return node;
}

void OcclusionTree::BuildFromView(const RenderViewDesc& view) {
    const bool perspective = view.fieldOfView != 0.0f;
    m_flags = static_cast<uint8_t>((perspective ? kOcclusionTreePerspective : 0) | kOcclusionTreeDepthRange |
                                   kOcclusionTreeTrackExtents | kOcclusionTreeExtentsValid |
                                   (view.clipPlaneEnabled ? kOcclusionTreeClipPlane : 0));
    const Matrix4& camera = view.camera;
    m_eye = Row(camera, 3);
    m_right = Row(camera, 0);
    m_up = Row(camera, 1);
    m_forward = Row(camera, 2);
    // Depths are measured along forward from the world origin, not from the eye. Example: eye (0,
    // 0, 5), forward +z, near 1 and far 100 give 6 and 105.
    const float e = Vector3Dot(m_eye, m_forward);
    m_near = e + view.nearPlane;
    m_far = e + view.farPlane;
    m_shift = Vector3();
    // The view's plane has its fourth component with the opposite sign: (0, 1, 0, -3) becomes (0,
    // 1, 0, 3), the plane y = 3.
    m_clipPlane = Vector3(view.clipPlane[0], view.clipPlane[1], view.clipPlane[2], -view.clipPlane[3]);

    float w, h;
    // Half the window's size at depth 1 for perspective: a 90 degree field of view gives h = 1. A
    // parallel window is the same at any depth.
    if (perspective) {
        h = std::tan(view.fieldOfView * 0.5f);
        w = h * view.aspect;
    } else {
        w = view.parallelWidth * 0.5f;
        h = view.parallelHeight * 0.5f;
    }
    Vector3 c0 = CameraPoint(camera, -w, -h);
    Vector3 c1 = CameraPoint(camera, w, -h);
    Vector3 c2 = CameraPoint(camera, w, h);
    Vector3 c3 = CameraPoint(camera, -w, h);
    // The edge planes face outwards only when right x up points against forward. Otherwise the
    // corner order is reversed and up negated, or the inside of the view would become the solid
    // side. The window is symmetric, so the extents need no change.
    Vector3 rightCrossUp;
    Vector3Cross(rightCrossUp, m_right, m_up);
    if (Vector3Dot(rightCrossUp, m_forward) > 0.0f) {
        std::swap(c1, c3);
        m_up = Vector3(-m_up.x, -m_up.y, -m_up.z, m_up.w);
    }
    m_extents[0] = -w;
    m_extents[1] = w;
    m_extents[2] = -h;
    m_extents[3] = h;

    BuildEdgeChain(c0, c1, c2, c3);
}

void OcclusionTree::BuildEdgeChain(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& c3) {
    RestartPool();
    const Vector3 planes[4] = {MakeEdgePlane(c3, c0), MakeEdgePlane(c0, c1), MakeEdgePlane(c1, c2),
                               MakeEdgePlane(c2, c3)};
    // slot is the pointer the next node goes into: first the root, then each plane's negative
    // child. Only a point on the negative side of all four planes reaches the open leaf; a full
    // chain takes 4 * 2 + 1 = 9 nodes.
    OcclusionTreeNode** slot = &m_root;
    for (const Vector3& plane : planes) {
        OcclusionTreeNode* node = AllocNode();
        OcclusionTreeNode* outside = AllocNode();
        if (node == nullptr || outside == nullptr) {
            FallBackToOpenLeaf();
            return;
        }
        node->plane = plane;
        outside->flags = kOcclusionNodeLeaf | kOcclusionNodeSolid;
        node->positive = outside;
        *slot = node;
        slot = &node->negative;
    }
    OcclusionTreeNode* inside = AllocNode();
    if (inside == nullptr) {
        FallBackToOpenLeaf();
        return;
    }
    inside->flags = kOcclusionNodeLeaf;
    *slot = inside;
}

void OcclusionTree::BuildFromCone(const CullingVolume& cone) {
    m_flags = static_cast<uint8_t>(
        (m_flags | kOcclusionTreePerspective | kOcclusionTreeDepthRange) &
        ~(kOcclusionTreeClipPlane | kOcclusionTreeTrackExtents | kOcclusionTreeExtentsValid));
    const CullingCone c = CullingConeOf(cone);
    m_eye = c.origin;
    m_forward = c.axis;
    // This right vector is horizontal and, with up = right x forward, makes right x up point
    // against forward, so no corner swap is needed. It vanishes for a vertical axis, hence the
    // fixed x axis below.
    Vector3 right(-m_forward.z, 0.0f, m_forward.x, 0.0f);
    if (Vector3Dot(right, right) < 0.0001f) {
        right = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    } else {
        Vector3SafeNormalize(right);
    }
    m_right = right;
    Vector3Cross(m_up, m_right, m_forward);
    m_up.w = 0.0f;
    m_near = m_eye.x * m_forward.x + m_eye.y * m_forward.y + m_eye.z * m_forward.z;
    m_far = m_near + c.length;
    m_shift = Vector3();
    // Half the window at depth 1: radius 5 at length 10 gives t = 0.5, so at depth 10 the square
    // reaches 5 to each side and encloses the disc.
    const float t = c.length != 0.0f ? c.farRadius / c.length : 0.0f;
    Matrix4 frame;
    const Vector3* rows[4] = {&m_right, &m_up, &m_forward, &m_eye};
    for (int r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r]->x;
        frame.m[r][1] = rows[r]->y;
        frame.m[r][2] = rows[r]->z;
        frame.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    BuildEdgeChain(CameraPoint(frame, -t, -t), CameraPoint(frame, t, -t), CameraPoint(frame, t, t),
                   CameraPoint(frame, -t, t));
}

Vector3 OcclusionTree::MakeEdgePlane(const Vector3& a, const Vector3& b) const {
    if (IsPerspective()) return PlaneThrough(a, b, m_eye);
    // l is at least the edge's length and grows with the coordinates, so the third point stays
    // well clear of the edge and the step is not lost to rounding. The argument order below keeps
    // the same side positive as in the perspective case.
    const float l = std::sqrt((std::fabs(a.x) + std::fabs(b.x)) * (std::fabs(a.x) + std::fabs(b.x)) +
                              (std::fabs(a.y) + std::fabs(b.y)) * (std::fabs(a.y) + std::fabs(b.y)) +
                              (std::fabs(a.z) + std::fabs(b.z)) * (std::fabs(a.z) + std::fabs(b.z)));
    return PlaneThrough(a, b + m_forward * l, b);
}

void OcclusionTree::SetClipPlane(const Vector3& plane) {
    // Expects the tree's (n, d) form; unlike in BuildFromView, no sign is flipped.
    m_clipPlane = plane;
    m_flags |= kOcclusionTreeClipPlane;
}

bool OcclusionTree::GetClipPlane(Vector3& plane) const {
    // Written even when the result is false.
    plane = m_clipPlane;
    return (m_flags & kOcclusionTreeClipPlane) != 0;
}

namespace {

void ShiftNodes(OcclusionTreeNode* node, const Vector3& delta) {
    while (node != nullptr) {
        if (node->IsLeaf()) {
            if (node->IsSolid() && node->HasDepthPlane()) node->plane.w += Vector3Dot(node->plane, delta);
            return;
        }
        node->plane.w += Vector3Dot(node->plane, delta);
        ShiftNodes(node->negative, delta);
        node = node->positive;
    }
}

}  // namespace

void OcclusionTree::Shift(const Vector3& delta) {
    const Vector3 d(delta.x, delta.y, delta.z, 0.0f);
    m_eye = m_eye + d;
    // Remembers the total movement, which BuildFrustumPolytope takes off the eye again.
    m_shift = m_shift + d;
    if (m_flags & kOcclusionTreeDepthRange) {
        const float along = Vector3Dot(m_forward, d);
        m_near += along;
        m_far += along;
    }
    if (m_flags & kOcclusionTreeClipPlane) m_clipPlane.w += Vector3Dot(m_clipPlane, d);
    ShiftNodes(m_root, d);
}

void OcclusionTree::TransformFrom(const OcclusionTree& source, const Matrix4& matrix) {
    // source must be another tree: this clears the root that is copied below.
    RestartPool();
    m_flags = source.m_flags;
    Matrix4TransformPoint(m_eye, matrix, source.m_eye);
    Matrix4TransformVector(m_forward, matrix, source.m_forward);
    Matrix4TransformVector(m_right, matrix, source.m_right);
    Matrix4TransformVector(m_up, matrix, source.m_up);
    const Vector3 translation = Row(matrix, 3);
    // Uses the already transformed forward: (R x + T) . f' = x . f + T . f'. The extents are
    // measured in the view's own axes, so they carry over unchanged.
    m_near = source.m_near + Vector3Dot(translation, m_forward);
    m_far = source.m_far + Vector3Dot(translation, m_forward);
    std::copy(source.m_extents, source.m_extents + 4, m_extents);
    m_clipPlane = TransformPlane(source.m_clipPlane, matrix);
    if (source.m_root != nullptr) {
        m_root = CopyNodes(source.m_root, &matrix);
        if (m_outOfNodes) FallBackToOpenLeaf();
    }
}

void OcclusionTree::GrowExtents(const Vector3* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const Vector3 v = points[i] - m_eye;
        float x = Vector3Dot(m_right, v);
        float y = Vector3Dot(m_up, v);
        // Projects onto the window at depth 1, the scale BuildFromView uses: a point 4 to the
        // right and 8 ahead gives x = 0.5.
        if (IsPerspective()) {
            const float z = Vector3Dot(m_forward, v);
            x /= z;
            y /= z;
        }
        // The first point sets both ends, so stale extents do not widen the window.
        // ClipThroughPortals clears this flag to start afresh.
        if (!(m_flags & kOcclusionTreeExtentsValid)) {
            m_extents[0] = m_extents[1] = x;
            m_extents[2] = m_extents[3] = y;
            m_flags |= kOcclusionTreeExtentsValid;
            continue;
        }
        if (x < m_extents[0])
            m_extents[0] = x;
        else if (x > m_extents[1])
            m_extents[1] = x;
        if (y < m_extents[2])
            m_extents[2] = y;
        else if (y > m_extents[3])
            m_extents[3] = y;
    }
}

void* OcclusionTree::BuildFrustumPolytope(FrustumPolytope& out) const {
    out.pointCount = 8;
    out.planeCount = 5;
    out.edgeCount = 6;
    out.vectorCount = 19;
    // Neighbouring corners share a window side, so sides k and k + 1 span one side plane.
    const float xs[4] = {m_extents[0], m_extents[1], m_extents[1], m_extents[0]};
    const float ys[4] = {m_extents[2], m_extents[2], m_extents[3], m_extents[3]};
    // Corners are placed from the eye as it was before any Shift. The depths below are unaffected,
    // since Shift moves the eye and the depth range by the same amount along forward.
    const Vector3 eye = m_eye - m_shift;
    const float eyeDepth = Vector3Dot(m_eye, m_forward);
    const float tNear = m_near - eyeDepth;
    const float tFar = m_far - eyeDepth;
    const Vector3 forward(m_forward.x, m_forward.y, m_forward.z);
    Vector3 sides[4];
    for (int32_t k = 0; k < 4; ++k) {
        const Vector3 across = m_right * xs[k] + m_up * ys[k];
        if (IsPerspective()) {
            // v advances exactly 1 along forward, so v * t lies at depth t.
            const Vector3 v = forward + across;
            out.points[k] = eye + v * tNear;
            out.points[k + 4] = eye + v * tFar;
            sides[k] = v;
        } else {
            // A parallel view's window does not widen with depth: its corners
            // are the eye moved across the window, then along forward.
            out.points[k] = eye + across + forward * tNear;
            out.points[k + 4] = eye + across + forward * tFar;
            sides[k] = across;
        }
        out.points[k].w = 0.0f;
        out.points[k + 4].w = 0.0f;
    }
    // One normal serves both the near and far planes, because its interval has two ends.
    out.normals[0] = m_forward;
    for (int32_t k = 0; k < 4; ++k) {
        Vector3 n;
        if (IsPerspective())
            Vector3Cross(n, sides[k], sides[(k + 1) % 4]);
        else
            Vector3Cross(n, sides[(k + 1) % 4] - sides[k], forward);
        n.w = 0.0f;
        Vector3SafeNormalize(n);
        out.normals[k + 1] = n;
    }
    out.edges[0] = m_right;
    out.edges[1] = m_up;
    for (int32_t k = 0; k < 4; ++k) {
        Vector3 e = out.points[k + 4] - out.points[k];
        e.w = 0.0f;
        Vector3SafeNormalize(e);
        out.edges[k + 2] = e;
    }
    for (int32_t p = 0; p < 5; ++p) {
        float lo = Vector3Dot(out.normals[p], out.points[0]);
        float hi = lo;
        for (int32_t i = 1; i < 8; ++i) {
            const float s = Vector3Dot(out.normals[p], out.points[i]);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        out.ranges[p][0] = lo;
        out.ranges[p][1] = hi;
    }
    return &out + 1;
}

}  // namespace qel
