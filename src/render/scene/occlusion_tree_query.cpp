// Testing volumes against an occlusion tree. The answer is conservative: a
// volume is hidden only when every part of it lies in solid space. Nothing
// here allocates; descents recurse on the negative child and loop on the
// positive one.
#include <algorithm>
#include <cmath>

#include "render/scene/occlusion_tree.h"

namespace qel {

namespace {

// The interval of a volume on an axis, by shape.
struct SphereShape {
    // The shape adapters hold references, not copies, so the volume must outlive them. Here each
    // one is a temporary that lasts only for the call it is passed to.
    const CullingVolume& v;
    CullingInterval operator()(const Vector3& axis) const { return SphereInterval(v, axis); }
};
struct ConeShape {
    const CullingVolume& v;
    CullingInterval operator()(const Vector3& axis) const { return ConeInterval(v, axis); }
};
struct OrientedBoxShape {
    const CullingVolume& v;
    CullingInterval operator()(const Vector3& axis) const { return OrientedBoxInterval(v, axis); }
};
struct BoxShape {
    const CullingBox& b;
    CullingInterval operator()(const Vector3& axis) const { return BoxInterval(b, axis); }
};
struct PointShape {
    const Vector3* points;
    int32_t count;
    CullingInterval operator()(const Vector3& axis) const {
        CullingInterval r;
        // Guards the read of points[0] below. The point set methods reject an empty set before
        // building this shape, so the tests never rest on this default interval.
        if (count <= 0) return r;
        r.minimum = r.maximum = Vector3Dot(points[0], axis);
        for (int32_t i = 1; i < count; ++i) {
            const float s = Vector3Dot(points[i], axis);
            r.minimum = std::min(r.minimum, s);
            r.maximum = std::max(r.maximum, s);
        }
        return r;
    }
};

// Tests the volume against the whole view without touching the nodes. The depth comparisons are
// inclusive, so merely touching a limit is out: with near at 10, an interval of 4 to 10 is
// rejected. The clip plane comparison is strict, so an interval ending exactly on that plane still
// passes.
template <typename Shape>
bool RangeTestShape(const OcclusionTree& tree, const Shape& shape, bool skipClipPlane) {
    if (tree.m_flags & kOcclusionTreeDepthRange) {
        const CullingInterval r = shape(tree.m_forward);
        if (tree.m_near >= r.maximum || tree.m_far <= r.minimum) return false;
    }
    if (!skipClipPlane && (tree.m_flags & kOcclusionTreeClipPlane)) {
        const CullingInterval r = shape(tree.m_clipPlane);
        if (tree.m_clipPlane.w > r.maximum) return false;
    }
    return true;
}

// Returns true as soon as one open part is found. A null node yields false, so a missing child
// counts as solid space.
template <typename Shape>
bool DescendShape(const OcclusionTreeNode* node, const Shape& shape) {
    while (node != nullptr) {
        if (node->IsLeaf()) {
            if (!node->IsSolid()) return true;
            if (!node->HasDepthPlane()) return false;
            // A depth plane makes a solid leaf solid only up to plane.w. With w at 5, an interval
            // of 3 to 8 is visible because 8 lies beyond it, while 2 to 5 is hidden.
            return node->plane.w < shape(node->plane).maximum;  // part of it lies in front of the occluder
        }
        const CullingInterval r = shape(node->plane);
        const float d = node->plane.w;
        // With d at 5, an interval of 3 to 8 visits both children, 6 to 8 only the positive one,
        // and 3 to 4 only the negative one. In the last case nothing is left to search, and the
        // next line ends the descent.
        if (d > r.minimum && DescendShape(node->negative, shape)) return true;
        if (!(d < r.maximum)) return false;
        node = node->positive;
    }
    return false;
}

template <typename Shape>
bool IntersectsShape(const OcclusionTree& tree, const Shape& shape, bool skipClipPlane) {
    // A tree without a root hides everything. RangeTest does not look at the root, so it can still
    // pass on such a tree.
    if (tree.m_root == nullptr) return false;
    return RangeTestShape(tree, shape, skipClipPlane) && DescendShape(tree.m_root, shape);
}

}  // namespace

bool OcclusionTree::Intersects(const CullingVolume& volume, bool skipClipPlane) const {
    switch (volume.kind) {
        case kCullingVolumeSphere:
            return IntersectsSphere(volume, skipClipPlane);
        case kCullingVolumeCone:
            return IntersectsCone(volume, skipClipPlane);
        case kCullingVolumeOrientedBox:
            return IntersectsBox(volume, skipClipPlane);
        case kCullingVolumeUnbounded:
            // An unbounded volume has no interval to project, so the root alone decides. It is
            // hidden only if the whole tree is a single solid leaf without a depth plane;
            // skipClipPlane plays no part.
            return m_root != nullptr && !(m_root->IsLeaf() && m_root->IsSolid() && !m_root->HasDepthPlane());
        default:
            return false;
    }
}

bool OcclusionTree::IntersectsSphere(const CullingVolume& sphere, bool skipClipPlane) const {
    return IntersectsShape(*this, SphereShape{sphere}, skipClipPlane);
}

bool OcclusionTree::IntersectsCone(const CullingVolume& cone, bool skipClipPlane) const {
    return IntersectsShape(*this, ConeShape{cone}, skipClipPlane);
}

bool OcclusionTree::IntersectsBox(const CullingVolume& box, bool skipClipPlane) const {
    return IntersectsShape(*this, OrientedBoxShape{box}, skipClipPlane);
}

bool OcclusionTree::IntersectsPointSet(const OcclusionPointSet& points, bool skipClipPlane) const {
    // An empty set has no visible part, and PointShape needs at least one point.
    if (points.points == nullptr || points.count <= 0) return false;
    return IntersectsShape(*this, PointShape{points.points, points.count}, skipClipPlane);
}

bool OcclusionTree::RangeTest(const CullingVolume& volume, bool skipClipPlane) const {
    switch (volume.kind) {
        case kCullingVolumeSphere:
            return RangeTestShape(*this, SphereShape{volume}, skipClipPlane);
        case kCullingVolumeCone:
            return RangeTestShape(*this, ConeShape{volume}, skipClipPlane);
        case kCullingVolumeOrientedBox:
            return RangeTestShape(*this, OrientedBoxShape{volume}, skipClipPlane);
        case kCullingVolumeEmpty:
            return false;
        default:
            return true;  // no interval: nothing rules it out
    }
}

bool OcclusionTree::RangeTest(const CullingBox& box, bool skipClipPlane) const {
    return RangeTestShape(*this, BoxShape{box}, skipClipPlane);
}

bool OcclusionTree::RangeTest(const OcclusionPointSet& points, bool skipClipPlane) const {
    if (points.points == nullptr || points.count <= 0) return false;
    return RangeTestShape(*this, PointShape{points.points, points.count}, skipClipPlane);
}

// Starts at the given node and makes no depth or clip test; those belong to RangeTest. Kinds
// without an interval give false here, and Intersects answers unbounded volumes itself.
bool OcclusionTree::Descend(const OcclusionTreeNode* node, const CullingVolume& volume) const {
    switch (volume.kind) {
        case kCullingVolumeSphere:
            return DescendShape(node, SphereShape{volume});
        case kCullingVolumeCone:
            return DescendShape(node, ConeShape{volume});
        case kCullingVolumeOrientedBox:
            return DescendShape(node, OrientedBoxShape{volume});
        default:
            return false;
    }
}

bool OcclusionTree::Descend(const OcclusionTreeNode* node, const OcclusionPointSet& points) const {
    if (points.points == nullptr || points.count <= 0) return false;
    return DescendShape(node, PointShape{points.points, points.count});
}

// Result 0 means hidden, 2 wholly open and 1 mixed. For a mixed result, the node is the deepest
// one known to contain the whole box, so a descent for something inside the box can start there
// instead of at the root.
OcclusionClass OcclusionTree::ClassifyBox(const OcclusionTreeNode* node, const CullingBox& box) {
    while (node != nullptr && !node->IsLeaf()) {
        const CullingInterval r = BoxInterval(box, node->plane);
        const float d = node->plane.w;
        // Both comparisons are strict, so a box that touches the plane is sent down both sides.
        if (d > r.maximum) {
            node = node->negative;
            continue;
        }
        if (d < r.minimum) {
            node = node->positive;
            continue;
        }
        const OcclusionClass negative = ClassifyBox(node->negative, box);
        const OcclusionClass positive = ClassifyBox(node->positive, box);
        // Results 0 and 2 combine to 1. Two mixed halves also stop at this node, since neither
        // child holds the whole box. When both sides agree on 0 or 2, the node returned comes from
        // the negative side and may cover only part of the box.
        if (negative.result != positive.result || negative.result == 1) return {1, node};
        return negative;
    }
    if (node == nullptr) return {0, nullptr};
    if (!node->IsSolid()) return {2, node};
    if (!node->HasDepthPlane()) return {0, node};
    const CullingInterval r = BoxInterval(box, node->plane);
    // With plane.w at 5, a box spanning 6 to 9 is open, 3 to 9 is mixed and 2 to 5 is hidden,
    // matching the leaf test in DescendShape.
    if (node->plane.w < r.minimum) return {2, node};
    if (node->plane.w < r.maximum) return {1, node};
    return {0, node};
}

// Separating axes of an oriented box against a view's polytope: the
// polytope's plane normals, the box's half-axes, then the cross axes of each
// box half-axis with each polytope edge direction. Of the cross axes only the
// well-conditioned ones are tested (squared length at least 2^-14, then
// normalised): on a near-zero cross product rounding could show a gap that is
// not there, and skipping an axis only ever answers "overlapping", which
// keeps the test conservative.
int32_t OcclusionTree::PolytopeOverlapsBox(const CullingVolume& box, const FrustumPolytope& polytope) {
    // Returns 0 when an axis separates the two, 2 when the box lies within all five ranges, and 1
    // otherwise.
    bool inside = true;
    for (int32_t p = 0; p < 5; ++p) {
        const CullingInterval r = OrientedBoxInterval(box, polytope.normals[p]);
        const float lo = polytope.ranges[p][0], hi = polytope.ranges[p][1];
        if (lo > r.maximum || hi < r.minimum) return 0;
        // Sticking out of one range rules out containment but not overlap: a box at 1 to 4 against
        // a range of 2 to 10 goes on to the remaining axes.
        if (r.minimum < lo || r.maximum > hi) inside = false;
    }
    if (inside) return 2;
    const PointShape points{polytope.points, 8};
    const Vector3& centre = box.rows[3];
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3& a = box.rows[i];
        const CullingInterval q = points(a);
        // Rows 0 to 2 are perpendicular half-axes, so only row i contributes to the box's extent
        // along itself. The axis is not normalised; both sides carry the same scale. For half-axis
        // (2, 0, 0) and centre x of 5, c is 10 and e is 4, giving 6 to 14, which is x from 3 to 7
        // times 2.
        const float c = Vector3Dot(centre, a), e = Vector3Dot(a, a);
        if (q.minimum > c + e || q.maximum < c - e) return 0;
    }
    constexpr float kMinCrossLengthSquared = 0.00006103515625f;  // 2^-14
    for (int32_t k = 0; k < 6; ++k) {
        for (int32_t i = 0; i < 3; ++i) {
            Vector3 axis;
            Vector3Cross(axis, box.rows[i], polytope.edges[k]);
            axis.w = 0.0f;
            const float lengthSquared = Vector3LengthSquared(axis);
            // Written as a negated comparison so that a NaN length is skipped too. The length
            // grows with the half-axis, so a very small box may skip these axes even when its
            // edges are not nearly parallel to the polytope's.
            if (!(lengthSquared >= kMinCrossLengthSquared)) continue;
            axis = axis * (1.0f / std::sqrt(lengthSquared));
            const CullingInterval r = OrientedBoxInterval(box, axis);
            const CullingInterval q = points(axis);
            if (q.minimum > r.maximum || q.maximum < r.minimum) return 0;
        }
    }
    // No tested axis separates them. This includes pairs whose only separating axis was skipped
    // above, so callers must read 1 as possible overlap.
    return 1;
}

}  // namespace qel
