// Growing and narrowing occlusion trees: a convex polygon (an occluder's
// silhouette or a portal's outline) is filtered down the tree, and where a
// piece of it reaches a leaf the leaf is replaced by the cone the piece casts
// from the viewpoint, one plane per outline edge.
#include <algorithm>
#include <cmath>

#include "render/scene/cell_group_data.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene_cell.h"

namespace qel {

namespace {

Vector3 ToVector(const CellVector& v) { return Vector3(v.v[0], v.v[1], v.v[2], v.v[3]); }

// An occluder mesh read in place from its data.
struct DataMesh {
    const OccluderData& o;
    uint32_t FaceCount() const { return o.faceCount; }
    uint32_t EdgeCount() const { return o.edgeCount; }
    uint32_t VertexCount() const { return OccluderVertexCount(o); }
    bool Valid() const { return o.faces && o.edges && o.vertices && o.adjacency && o.edgeCount + 2u > o.faceCount; }
    Vector3 Face(uint32_t i) const { return ToVector(o.faces.Get()[i]); }
    const OccluderEdge& Edge(uint32_t i) const { return o.edges.Get()[i]; }
    Vector3 Vertex(uint32_t i) const { return ToVector(o.vertices.Get()[i]); }
    uint32_t AdjacentCount(uint32_t v) const { return o.adjacency.Get()[v].count; }
    uint32_t AdjacentEdge(uint32_t v, uint32_t k) const {
        const Ref32<uint16_t>& list = o.adjacency.Get()[v].edges;
        return list ? list.Get()[k] : ~0u;
    }
};

// The frustum hull with its fixed topology: corners 0-3 near, 4-7 far;
// faces 0 near, 1 far, 2-5 the sides.
constexpr OccluderEdge kHullEdges[12] = {
    {{3, 0}, {0, 2}}, {{0, 1}, {0, 3}}, {{1, 2}, {0, 4}}, {{2, 3}, {0, 5}}, {{0, 4}, {3, 2}}, {{1, 5}, {4, 3}},
    {{2, 6}, {5, 4}}, {{3, 7}, {2, 5}}, {{7, 4}, {2, 1}}, {{4, 5}, {3, 1}}, {{5, 6}, {4, 1}}, {{6, 7}, {5, 1}},
};
constexpr uint16_t kHullAdjacency[8][3] = {{0, 1, 4}, {1, 2, 5}, {2, 3, 6}, {0, 3, 7},
                                           {4, 8, 9}, {5, 9, 10}, {6, 10, 11}, {7, 8, 11}};

struct HullMesh {
    const FrustumHull& h;
    uint32_t FaceCount() const { return 6; }
    uint32_t EdgeCount() const { return 12; }
    uint32_t VertexCount() const { return 8; }
    bool Valid() const { return true; }
    Vector3 Face(uint32_t i) const { return h.planes[i]; }
    const OccluderEdge& Edge(uint32_t i) const { return kHullEdges[i]; }
    Vector3 Vertex(uint32_t i) const { return h.corners[i]; }
    uint32_t AdjacentCount(uint32_t) const { return 3; }
    uint32_t AdjacentEdge(uint32_t v, uint32_t k) const { return kHullAdjacency[v][k]; }
};

// The silhouette loop of a closed convex mesh. A mesh that is not closed and
// convex may offer no continuing edge, or a loop that never comes back to its
// start: the walk gives up after as many steps as the mesh has edges, and on
// any index outside the mesh, and reports no silhouette.
template <typename Mesh>
bool Silhouette(const Mesh& mesh, const Vector3& eye, const Vector3& forward, bool perspective, int32_t maxVertices,
                OcclusionPolygon& out) {
    out.count = 0;
    out.edgeBits = 0;
    if (!mesh.Valid()) return false;
    const uint32_t faceCount = mesh.FaceCount();
    const uint32_t edgeCount = mesh.EdgeCount();
    const uint32_t vertexCount = mesh.VertexCount();
    auto front = [&](uint32_t f) {
        const Vector3 n = mesh.Face(f);
        return perspective ? Vector3Dot(eye, n) - n.w > 0.0f : Vector3Dot(forward, n) < 0.0f;
    };
    auto boundary = [&](uint32_t e) {
        const OccluderEdge& edge = mesh.Edge(e);
        if (edge.face[0] >= faceCount || edge.face[1] >= faceCount) return false;
        return front(edge.face[0]) != front(edge.face[1]);
    };
    uint32_t start = edgeCount;
    for (uint32_t e = 0; e < edgeCount; ++e)
        if (boundary(e)) {
            start = e;
            break;
        }
    if (start == edgeCount) return false;
    uint32_t current = start;
    for (uint32_t steps = 0;; ++steps) {
        if (steps >= edgeCount || out.count >= maxVertices) return false;
        const OccluderEdge& edge = mesh.Edge(current);
        uint32_t a = edge.vertex[0], b = edge.vertex[1];
        if (front(edge.face[1])) std::swap(a, b);
        if (a >= vertexCount || b >= vertexCount) return false;
        out.vertices[out.count++] = mesh.Vertex(a);
        uint32_t next = edgeCount;
        const uint32_t adjacent = mesh.AdjacentCount(b);
        for (uint32_t k = 0; k < adjacent; ++k) {
            const uint32_t e = mesh.AdjacentEdge(b, k);
            if (e != current && e < edgeCount && boundary(e)) {
                next = e;
                break;
            }
        }
        if (next == edgeCount) return false;
        current = next;
        if (current == start) break;
    }
    if (out.count < 3) return false;
    out.SetAllEdgeBits();
    return true;
}

CullingBox PolygonBox(const OcclusionPolygon& polygon) {
    Vector3 lo = polygon.vertices[0], hi = polygon.vertices[0];
    for (int32_t i = 1; i < polygon.count; ++i) {
        const Vector3& v = polygon.vertices[i];
        lo = Vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = Vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    CullingBox box;
    box.centre = Vector3((hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f);
    box.halfExtents = Vector3(hi.x - box.centre.x, hi.y - box.centre.y, hi.z - box.centre.z);
    return box;
}

CullingBox PortalBox(const CellPortal& portal) {
    CullingBox box;
    box.centre = Vector3(portal.centre.x, portal.centre.y, portal.centre.z);
    box.halfExtents = Vector3(portal.halfExtents.x, portal.halfExtents.y, portal.halfExtents.z);
    return box;
}

bool SameLeafState(const OcclusionTreeNode& a, const OcclusionTreeNode& b) {
    if (!a.IsSolid() || !b.IsSolid()) return !a.IsSolid() && !b.IsSolid();
    if (!a.HasDepthPlane() || !b.HasDepthPlane()) return !a.HasDepthPlane() && !b.HasDepthPlane();
    return a.plane.x == b.plane.x && a.plane.y == b.plane.y && a.plane.z == b.plane.z && a.plane.w == b.plane.w;
}

// Every leaf below node becomes open: used where a portal piece could not be
// followed, so that the view through it errs towards visible.
void OpenLeaves(OcclusionTreeNode* node) {
    while (node != nullptr) {
        if (node->IsLeaf()) {
            node->flags = kOcclusionNodeLeaf;
            return;
        }
        OpenLeaves(node->negative);
        node = node->positive;
    }
}

bool IsZeroPlane(const Vector3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

}  // namespace

bool OcclusionTree::ExtractSilhouette(const OccluderData& mesh, OcclusionPolygon& out) const {
    return Silhouette(DataMesh{mesh}, m_eye, m_forward, IsPerspective(), OcclusionPolygon::kMaxVertices, out);
}

// Turns `head` (a leaf) into a chain of cone planes over the polygon's outline
// edges in the order (last -> 0), (0 -> 1), ...; each plane's positive child
// is a copy of `outside`. Returns the last node of the chain (head itself
// when no edge gave a plane), null when a node could not be had.
static OcclusionTreeNode* BuildChain(OcclusionTree& tree, OcclusionTreeNode* head, const OcclusionPolygon& polygon,
                                     const OcclusionTreeNode& outside) {
    OcclusionTreeNode* current = head;
    const int32_t n = polygon.count;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t from = k == 0 ? n - 1 : k - 1;
        if (!polygon.EdgeBit(from)) continue;
        const Vector3 plane = tree.MakeEdgePlane(polygon.vertices[from], polygon.vertices[(from + 1) % n]);
        if (IsZeroPlane(plane)) continue;  // an edge of no length, or one in line with the viewpoint
        OcclusionTreeNode* positive = tree.AllocNode();
        OcclusionTreeNode* negative = tree.AllocNode();
        if (positive == nullptr || negative == nullptr) return nullptr;
        *positive = outside;
        positive->negative = positive->positive = nullptr;
        current->plane = plane;
        current->flags = 0;
        current->positive = positive;
        current->negative = negative;
        current = negative;
    }
    return current;
}

bool OcclusionTree::AddOccluder(const OccluderData& mesh) {
    OcclusionPolygon polygon;
    if (!ExtractSilhouette(mesh, polygon)) return false;
    Vector3 c;
    if (!IsPerspective() || (m_flags & kOcclusionTreeDepthRange)) {
        c = Vector3(m_forward.x, m_forward.y, m_forward.z);
    } else {
        Vector3 mean;
        for (int32_t i = 0; i < polygon.count; ++i) mean = mean + polygon.vertices[i];
        mean = mean * (1.0f / static_cast<float>(polygon.count));
        c = mean - m_eye;
        c.w = 0.0f;
        Vector3SafeNormalize(c);
    }
    float m = Vector3Dot(c, polygon.vertices[0]);
    for (int32_t i = 1; i < polygon.count; ++i) m = std::max(m, Vector3Dot(c, polygon.vertices[i]));
    const Vector3 depthPlane(-c.x, -c.y, -c.z, -m);
    const CullingBox box = PolygonBox(polygon);

    if (m_root == nullptr) {
        OcclusionTreeNode* head = AllocNode();
        if (head == nullptr) {
            FallBackToOpenLeaf();
            return true;
        }
        OcclusionTreeNode open;
        open.flags = kOcclusionNodeLeaf;
        OcclusionTreeNode* last = BuildChain(*this, head, polygon, open);
        if (last == nullptr) {
            FallBackToOpenLeaf();
            return true;
        }
        last->plane = depthPlane;
        last->flags = kOcclusionNodeLeaf | kOcclusionNodeSolid | kOcclusionNodeDepthPlane;
        m_root = head;
        return true;
    }
    polygon.SetAllEdgeBits();
    const bool changed = InsertOccluder(m_root, polygon, box, depthPlane);
    if (m_outOfNodes) {
        FallBackToOpenLeaf();
        return true;
    }
    if (changed) Simplify(m_root);
    return changed;
}

bool OcclusionTree::InsertOccluder(OcclusionTreeNode* node, const OcclusionPolygon& polygon, const CullingBox& box,
                                   const Vector3& depthPlane) {
    while (node != nullptr && !node->IsLeaf()) {
        const CullingInterval range = BoxInterval(box, node->plane);
        const float d = node->plane.w;
        if (range.maximum < d) {
            node = node->negative;
            continue;
        }
        if (d < range.minimum) {
            node = node->positive;
            continue;
        }
        OcclusionPolygon negative, positive;
        SplitPolygon(polygon, node->plane, negative, positive);
        bool changed = false;
        // A piece that outgrew the working polygon is dropped: less is hidden.
        if (!negative.Empty() && negative.Fits()) changed |= InsertOccluder(node->negative, negative, box, depthPlane);
        if (m_outOfNodes) return changed;
        if (!positive.Empty() && positive.Fits()) changed |= InsertOccluder(node->positive, positive, box, depthPlane);
        return changed;
    }
    if (node == nullptr || (node->IsSolid() && !node->HasDepthPlane())) return false;
    const OcclusionPolygon* piece = &polygon;
    OcclusionPolygon front, behind;
    if (node->IsSolid()) {
        // Only the part in front of the occluder that already hides this
        // region can hide more.
        SplitPolygon(polygon, node->plane, behind, front);
        if (front.Empty() || !front.Fits()) return false;
        piece = &front;
    }
    const OcclusionTreeNode outside = *node;
    OcclusionTreeNode* last = BuildChain(*this, node, *piece, outside);
    if (last == nullptr) return true;
    last->plane = depthPlane;
    last->flags = kOcclusionNodeLeaf | kOcclusionNodeSolid | kOcclusionNodeDepthPlane;
    last->negative = last->positive = nullptr;
    return true;
}

void OcclusionTree::Simplify(OcclusionTreeNode* node) {
    if (node == nullptr || node->IsLeaf()) return;
    if (!node->negative->IsLeaf()) Simplify(node->negative);
    if (!node->positive->IsLeaf()) Simplify(node->positive);
    if (node->negative->IsLeaf() && node->positive->IsLeaf() && SameLeafState(*node->negative, *node->positive))
        *node = *node->negative;
}

bool OcclusionTree::ClipThroughPortals(const OcclusionTree& source, const CellPortal* const* portals, uint32_t count,
                                       OcclusionTree* unionTree) {
    m_flags = static_cast<uint8_t>(source.m_flags & 0x0F);
    m_eye = source.m_eye;
    m_forward = source.m_forward;
    m_right = source.m_right;
    m_up = source.m_up;
    m_near = source.m_near;
    m_far = source.m_far;
    m_clipPlane = source.m_clipPlane;
    RestartPool();
    m_root = AllocNode();
    if (m_root == nullptr) {
        FallBackToOpenLeaf();
        return true;
    }
    // The root starts solid when portals are given: each piece opens the
    // cone it casts, and a region one portal opened stays open when the next
    // portal's pieces reach it.
    m_root->flags = kOcclusionNodeLeaf | (count > 0 ? kOcclusionNodeSolid : 0);
    if (source.m_root == nullptr) {
        m_root->flags = kOcclusionNodeLeaf | kOcclusionNodeSolid;
        return false;
    }
    OcclusionPolygon polygon;
    for (uint32_t i = 0; i < count; ++i) {
        const CellPortal* portal = portals[i];
        if (portal == nullptr || portal->vertices == nullptr || portal->vertexCount < 3) continue;
        if (portal->vertexCount > static_cast<uint32_t>(OcclusionPolygon::kMaxVertices)) {
            // An outline the working polygon cannot hold: see through it as
            // far as this tree goes.
            OpenLeaves(m_root);
            continue;
        }
        polygon.count = static_cast<int32_t>(portal->vertexCount);
        for (int32_t k = 0; k < polygon.count; ++k) polygon.vertices[k] = ToVector(portal->vertices[k]);
        polygon.SetAllEdgeBits();
        FilterPolygon(m_root, source.m_root, polygon, *portal, unionTree);
        if (m_outOfNodes) {
            FallBackToOpenLeaf();
            return true;
        }
        if (unionTree != nullptr && unionTree->m_outOfNodes) unionTree->FallBackToOpenLeaf();
    }
    Simplify(m_root);
    return !(m_root->IsLeaf() && m_root->IsSolid() && !m_root->HasDepthPlane());
}

void OcclusionTree::FilterPolygon(OcclusionTreeNode* node, const OcclusionTreeNode* sourceRoot,
                                  const OcclusionPolygon& polygon, const CellPortal& portal, OcclusionTree* unionTree) {
    const CullingBox box = PortalBox(portal);
    while (!node->IsLeaf()) {
        const CullingInterval range = BoxInterval(box, node->plane);
        const float d = node->plane.w;
        if (d >= range.maximum) {
            node = node->negative;
            continue;
        }
        if (d <= range.minimum) {
            node = node->positive;
            continue;
        }
        OcclusionPolygon negative, positive;
        SplitPolygon(polygon, node->plane, negative, positive);
        if (!negative.Empty()) {
            if (negative.Fits())
                FilterPolygon(node->negative, sourceRoot, negative, portal, unionTree);
            else
                OpenLeaves(node->negative);
        }
        if (m_outOfNodes) return;
        if (!positive.Empty()) {
            if (positive.Fits())
                FilterPolygon(node->positive, sourceRoot, positive, portal, unionTree);
            else
                OpenLeaves(node->positive);
        }
        return;
    }
    InsertAtLeaf(node, sourceRoot, polygon, portal, unionTree);
}

void OcclusionTree::InsertAtLeaf(OcclusionTreeNode* leaf, const OcclusionTreeNode* sourceNode,
                                 const OcclusionPolygon& polygon, const CellPortal& portal, OcclusionTree* unionTree) {
    const CullingBox box = PortalBox(portal);
    // Pieces that go on down one side only rotate through these.
    OcclusionPolygon buffers[3];
    const OcclusionPolygon* piece = &polygon;
    int32_t free0 = 0, free1 = 1;
    const OcclusionTreeNode* source = sourceNode;
    while (source != nullptr && !source->IsLeaf()) {
        const CullingInterval range = BoxInterval(box, source->plane);
        const float d = source->plane.w;
        if (d > range.maximum) {
            source = source->negative;
            continue;
        }
        if (d < range.minimum) {
            source = source->positive;
            continue;
        }
        OcclusionPolygon& negative = buffers[free0];
        OcclusionPolygon& positive = buffers[free1];
        SplitPolygon(*piece, source->plane, negative, positive);
        const bool hasNegative = !negative.Empty(), hasPositive = !positive.Empty();
        if (hasNegative && hasPositive) {
            // Both children repeat this leaf's state, so that what an earlier
            // portal opened here stays open.
            const OcclusionTreeNode old = *leaf;
            OcclusionTreeNode* a = AllocNode();
            OcclusionTreeNode* b = AllocNode();
            if (a == nullptr || b == nullptr) return;
            *a = old;
            *b = old;
            leaf->plane = source->plane;
            leaf->flags = 0;
            leaf->negative = a;
            leaf->positive = b;
            if (negative.Fits())
                InsertAtLeaf(a, source->negative, negative, portal, unionTree);
            else
                a->flags = kOcclusionNodeLeaf;  // a piece too large to follow: seen as the source allows
            if (m_outOfNodes) return;
            if (positive.Fits())
                InsertAtLeaf(b, source->positive, positive, portal, unionTree);
            else
                b->flags = kOcclusionNodeLeaf;
            return;
        }
        if (!hasNegative && !hasPositive) return;
        OcclusionPolygon& next = hasNegative ? negative : positive;
        if (!next.Fits()) {
            leaf->flags = kOcclusionNodeLeaf;
            return;
        }
        source = hasNegative ? source->negative : source->positive;
        // The piece just written becomes current; the other two buffers
        // (the old current one among them) take the next split.
        const int32_t other = hasNegative ? free1 : free0;
        const int32_t previous = 3 - free0 - free1;
        piece = &next;
        free0 = other;
        free1 = previous;
    }
    if (source == nullptr) return;
    bool depth = false;
    if (source->IsSolid()) {
        const CullingInterval range = BoxInterval(box, source->plane);
        if (!(source->HasDepthPlane() && source->plane.w < range.maximum)) return;  // hidden: this leaf stays
        depth = true;
    }
    if (m_flags & kOcclusionTreeTrackExtents) GrowExtents(piece->vertices, piece->count);
    if (leaf->IsSolid()) {
        const OcclusionTreeNode outside = *leaf;
        OcclusionTreeNode* last = BuildChain(*this, leaf, *piece, outside);
        if (last == nullptr) return;
        if (last != leaf) last->flags = kOcclusionNodeLeaf;
        if (depth) {
            last->plane = source->plane;
            last->flags = kOcclusionNodeLeaf | kOcclusionNodeSolid | kOcclusionNodeDepthPlane;
        }
        last->negative = last->positive = nullptr;
    }
    // An open leaf is already seen through an earlier portal.
    if (unionTree != nullptr && unionTree->m_root != nullptr) {
        OcclusionPolygon outline = *piece;
        outline.SetAllEdgeBits();
        unionTree->UnionInsert(unionTree->m_root, outline, box);
    }
}

void OcclusionTree::UnionInsert(OcclusionTreeNode* node, const OcclusionPolygon& polygon, const CullingBox& box) {
    while (!node->IsLeaf()) {
        const CullingInterval range = BoxInterval(box, node->plane);
        const float d = node->plane.w;
        if (d > range.maximum) {
            node = node->negative;
            continue;
        }
        if (d < range.minimum) {
            node = node->positive;
            continue;
        }
        OcclusionPolygon negative, positive;
        SplitPolygon(polygon, node->plane, negative, positive);
        if (!negative.Empty()) {
            if (negative.Fits())
                UnionInsert(node->negative, negative, box);
            else
                OpenLeaves(node->negative);
        }
        if (m_outOfNodes) return;
        if (!positive.Empty()) {
            if (positive.Fits())
                UnionInsert(node->positive, positive, box);
            else
                OpenLeaves(node->positive);
        }
        return;
    }
    if (m_flags & kOcclusionTreeTrackExtents) GrowExtents(polygon.vertices, polygon.count);
    if (!node->IsSolid() || node->HasDepthPlane()) return;
    const OcclusionTreeNode outside = *node;
    OcclusionTreeNode* last = BuildChain(*this, node, polygon, outside);
    if (last == nullptr) return;
    last->flags = kOcclusionNodeLeaf;
    last->negative = last->positive = nullptr;
}

void OcclusionTree::BuildCasterTree(const FrustumHull& hull, const Vector3& direction, bool perspective) {
    m_flags = perspective ? kOcclusionTreePerspective : 0;
    RestartPool();
    m_forward = direction;
    OcclusionPolygon silhouette;
    m_root = AllocNode();
    if (m_root == nullptr) {
        FallBackToOpenLeaf();
        return;
    }
    m_root->flags = kOcclusionNodeLeaf;
    if (!Silhouette(HullMesh{hull}, m_eye, m_forward, perspective, 8, silhouette)) return;
    OcclusionTreeNode open;
    open.flags = kOcclusionNodeLeaf;
    OcclusionTreeNode* last = BuildChain(*this, m_root, silhouette, open);
    if (last == nullptr) {
        FallBackToOpenLeaf();
        return;
    }
    last->flags = kOcclusionNodeLeaf;
}

// Splits a convex polygon by a plane. Each piece keeps its run of input
// vertices and edge bits; the cut adds at most one vertex to a piece, so the
// pieces have room for their input plus one (the working polygon's spare
// slot). A piece of 65 vertices does not Fit a working polygon and goes no
// further: callers drop it when it is part of an occluder (less is hidden)
// and open the leaves it would have reached when it is part of a portal
// (more is visible). No bit is ever stored past the 64-bit edge mask.
void OcclusionTree::SplitPolygon(const OcclusionPolygon& polygon, const Vector3& plane, OcclusionPolygon& negative,
                                 OcclusionPolygon& positive) {
    negative.count = positive.count = 0;
    negative.edgeBits = positive.edgeBits = 0;
    const int32_t n = std::min(polygon.count, OcclusionPolygon::kMaxVertices);
    if (n < 3) return;
    const float d = plane.w;
    const float tolerance = 0.00001f * std::max(1.0f, std::fabs(d));
    float s[OcclusionPolygon::kMaxVertices];
    bool anyAbove = false, anyBelow = false;
    for (int32_t i = 0; i < n; ++i) {
        s[i] = Vector3Dot(plane, polygon.vertices[i]) - d;
        anyAbove |= s[i] > tolerance;
        anyBelow |= s[i] < -tolerance;
    }
    if (!anyAbove || !anyBelow) {
        OcclusionPolygon& whole = anyAbove ? positive : negative;
        whole.count = n;
        std::copy(polygon.vertices, polygon.vertices + n, whole.vertices);
        whole.edgeBits = polygon.edgeBits;
        return;
    }
    auto append = [](OcclusionPolygon& piece, const Vector3& v, bool bit) {
        if (piece.count > OcclusionPolygon::kMaxVertices) return;  // no room: the piece does not Fit anyway
        const int32_t at = piece.count++;
        piece.vertices[at] = v;
        if (bit && at < 64) piece.edgeBits |= uint64_t{1} << at;
    };
    auto clearLastBit = [](OcclusionPolygon& piece) {
        const int32_t at = piece.count - 1;
        if (at >= 0 && at < 64) piece.edgeBits &= ~(uint64_t{1} << at);
    };
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        const bool bit = polygon.EdgeBit(i);
        const bool aAbove = s[i] > 0.0f, bAbove = s[j] > 0.0f;
        OcclusionPolygon& from = aAbove ? positive : negative;
        OcclusionPolygon& to = aAbove ? negative : positive;
        append(from, polygon.vertices[i], bit);
        if (aAbove == bAbove) continue;
        const float t = s[i] / (s[i] - s[j]);
        const Vector3& a = polygon.vertices[i];
        const Vector3& b = polygon.vertices[j];
        if (t <= 0.00001f) {
            // The crossing is a itself: a now starts the edge along the cut.
            clearLastBit(from);
            append(to, a, bit);
        } else if (t > 0.99999f) {
            append(from, b, false);
            // b itself comes next in the other piece.
        } else {
            Vector3 x = a + (b - a) * t;
            x.w = a.w;
            append(from, x, false);
            append(to, x, bit);
        }
    }
    auto finish = [](OcclusionPolygon& piece) {
        if (piece.count >= 2) {
            const Vector3 gap = piece.vertices[piece.count - 1] - piece.vertices[0];
            if (Vector3LengthSquared(gap) < 0.00001f) {
                // The closing vertex repeats the first: its edge bit goes with it.
                const int32_t at = piece.count - 1;
                if (at < 64) piece.edgeBits &= ~(uint64_t{1} << at);
                --piece.count;
            }
        }
        if (piece.count < 3) {
            piece.count = 0;
            piece.edgeBits = 0;
        }
    };
    finish(negative);
    finish(positive);
}

}  // namespace qel
