// Building a light's axis set from its light view volume, its flat copy
// and the box test against that copy.
#include "render/scene/convex_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/matrix.h"
#include "render/scene/light_view_volume.h"
#include "render/scene/view_volume.h"

namespace qel {

namespace {

// A view volume's planes (from the far one) and corners, moved as asked;
// never more than a view polyhedron has.
constexpr int32_t kMaxViewCorners = 2 * kClipMaxViewSides;
constexpr int32_t kMaxViewPlanes = kClipMaxViewSides + 2;

// Scratch copy, so that corners and planes can be moved without touching the view volume. The
// first half of the corners is the near ring and the second half the far ring, with corner i of
// one joined to corner i of the other by an edge.
struct MovedView {
    Vector3 corners[kMaxViewCorners];
    Vector3 planes[kMaxViewPlanes];
    int32_t cornerCount = 0;
    int32_t planeCount = 0;
};

// The squared length of the cross product is |a|^2 |b|^2 sin^2, so the angle that passes depends
// on the lengths of both vectors; for two unit vectors it is about 0.57 degrees. Opposite vectors
// count as parallel too, because they separate the same pairs of shapes.
bool Parallel(const Vector3& a, const Vector3& b) {
    Vector3 cross;
    Vector3Cross(cross, a, b);
    return Vector3LengthSquared(cross) < 0.0001f;
}

// Resets the output first, so that both early returns leave an empty set with a zero box. The
// crosses are stored unnormalised, which is allowed because the extents here and the box's
// projection in ClassifyBox scale with the same axis.
void BuildFromCorners(ConvexVolume& out, const MovedView& view) {
    out.axes.Clear();
    out.extentPairs.Clear();
    out.boxCentre = Vector4();
    out.boxHalfExtents = Vector4();
    if (out.allocator == nullptr || view.cornerCount < 2) return;
    const int32_t nearCount = view.cornerCount / 2;
    // Upper bound on the axes: every plane, three crosses for each of two edges per near corner,
    // and a spare slot for the repeated last axis. With 4 near corners and 5 planes that is 5 + 24
    // + 1 = 30. The writes below check nothing and rely on this room.
    const int32_t most = view.planeCount + 3 * 2 * nearCount + 1;
    if (!out.axes.Reserve(*out.allocator, most, kConvexVolumeAxisTag) ||
        !out.extentPairs.Reserve(*out.allocator, (most + 1) / 2, kConvexVolumeExtentTag)) {
        out.axes.Clear();
        return;
    }
    for (int32_t i = 0; i < view.planeCount; ++i) {
        const Vector3& n = view.planes[i];
        out.axes[out.axes.count++] = Vector4(n.x, n.y, n.z, 0.0f);
    }
    for (int32_t i = 0; i < nearCount; ++i) {
        const Vector3& nearCorner = view.corners[i];
        // Adding nearCount - 1 before the modulo wraps corner 0 to the last near corner, which
        // closes the ring without a negative index.
        const Vector3& previous = view.corners[(i + nearCount - 1) % nearCount];
        const Vector3 edges[2] = {view.corners[nearCount + i] - nearCorner, nearCorner - previous};
        for (const Vector3& e : edges) {
            // The crosses of e with x, y and z, written out. For e = (0, 0, 2) they are (0, 2, 0),
            // (-2, 0, 0) and a zero vector, which the length check drops.
            const Vector3 candidates[3] = {Vector3(0.0f, e.z, -e.y), Vector3(-e.z, 0.0f, e.x),
                                           Vector3(e.y, -e.x, 0.0f)};
            for (const Vector3& c : candidates) {
                if (Vector3LengthSquared(c) < 0.001f) continue;
                bool parallel = false;
                // Planes and earlier crosses are both searched, since a repeated direction would
                // cost a projection in each box test and separate nothing new.
                for (int32_t k = 0; k < out.axes.count && !parallel; ++k) parallel = Parallel(c, Vector3(out.axes[k]));
                if (!parallel) out.axes[out.axes.count++] = Vector4(c.x, c.y, c.z, 0.0f);
            }
        }
    }
    // Extent records cover two axes each, so an odd count is filled up with a copy of the last
    // axis. The copy repeats a test and cannot change an answer.
    if (out.axes.count % 2 != 0) {
        out.axes[out.axes.count] = out.axes[out.axes.count - 1];
        ++out.axes.count;
    }
    auto extent = [&view](const Vector4& axis, float& low, float& high) {
        low = FLT_MAX;
        high = -FLT_MAX;
        for (int32_t i = 0; i < view.cornerCount; ++i) {
            const float d = Vector3Dot(Vector3(axis), view.corners[i]);
            low = std::min(low, d);
            high = std::max(high, d);
        }
    };
    out.extentPairs.count = out.axes.count / 2;
    for (int32_t p = 0; p < out.extentPairs.count; ++p) {
        Vector4& e = out.extentPairs[p];
        extent(out.axes[2 * p], e.x, e.y);
        extent(out.axes[2 * p + 1], e.z, e.w);
    }
    Vector3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int32_t i = 0; i < view.cornerCount; ++i) {
        const Vector3& p = view.corners[i];
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    out.boxCentre = Vector4((high.x + low.x) * 0.5f, (high.y + low.y) * 0.5f, (high.z + low.z) * 0.5f, 0.0f);
    out.boxHalfExtents = Vector4((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f, 0.0f);
}

MovedView CopyView(const ViewVolume& volume) {
    MovedView view;
    // Clearing the low bit keeps the near and far halves equally long, so 7 corners are read as 6.
    view.cornerCount = std::min(volume.corners.count, kMaxViewCorners) & ~1;
    for (int32_t i = 0; i < view.cornerCount; ++i) view.corners[i] = volume.corners[i];
    // A volume without planes gives -1 here, which the clamp turns into 0.
    view.planeCount = std::clamp(volume.planes.count - 1, 0, kMaxViewPlanes);
    for (int32_t i = 0; i < view.planeCount; ++i) view.planes[i] = volume.planes[i + 1];
    return view;
}

}  // namespace

void ConvexVolume::FromViewVolume(const ViewVolume& volume, const Vector3& offset) {
    BuildFromCorners(*this, CopyView(volume));
    const Vector3 d(offset.x, offset.y, offset.z, 0.0f);
    // A move by d shifts every projection by dot(axis, d), so the extents need no second pass over
    // the corners. An axis (0, 2, 0) with extents -2 to 2 and an offset of 3 in y gets 4 to 8.
    // Axes and box half extents do not change.
    for (int32_t p = 0; p < extentPairs.count; ++p) {
        const float a = Vector3Dot(Vector3(axes[2 * p]), d);
        const float b = Vector3Dot(Vector3(axes[2 * p + 1]), d);
        Vector4& e = extentPairs[p];
        e = Vector4(e.x + a, e.y + a, e.z + b, e.w + b);
    }
    // An empty set keeps its zero box instead of taking on the offset.
    if (axes.count != 0) boxCentre = Vector4(boxCentre.x + d.x, boxCentre.y + d.y, boxCentre.z + d.z, 0.0f);
}

void ConvexVolume::FromViewVolume(const ViewVolume& volume, const Matrix4& matrix) {
    MovedView view = CopyView(volume);
    for (int32_t i = 0; i < view.cornerCount; ++i) {
        Vector3 moved;
        Matrix4TransformPoint(moved, matrix, view.corners[i]);
        view.corners[i] = Vector3(moved.x, moved.y, moved.z, 0.0f);
    }
    // The extents are measured later over the moved corners along whatever these directions
    // become, so an axis that is no longer an exact face normal still gives a valid test, only a
    // less tight one.
    for (int32_t i = 0; i < view.planeCount; ++i) {
        Vector3 n;
        Matrix4TransformVector(n, matrix, view.planes[i]);
        view.planes[i] = Vector3(n.x, n.y, n.z, 0.0f);
    }
    BuildFromCorners(*this, view);
}

void ConvexVolume::BuildAxisSet(const LightViewVolume& volume) {
    axes.Clear();
    extentPairs.Clear();
    boxCentre = Vector4();
    boxHalfExtents = Vector4();
    if (allocator == nullptr) return;
    const int32_t volumeAxes = volume.AxisCount();
    const int32_t most = volumeAxes + 3 * volume.edges.count + 1;
    if (!axes.Reserve(*allocator, most, kConvexVolumeAxisTag) ||
        !extentPairs.Reserve(*allocator, (most + 1) / 2, kConvexVolumeExtentTag)) {
        axes.Clear();
        return;
    }
    // The volume's own axes come with stored extents, which are copied; only the axes added after
    // them are measured.
    for (int32_t i = 0; i < volumeAxes; ++i) {
        const Vector3& n = volume.axes[i];
        const CullingInterval& e = volume.extents[i];
        // An even index opens a record and an odd one fills its second half. After an odd number
        // of axes the last record still has zeros there, and the final loop rewrites it.
        if (axes.count % 2 == 0)
            extentPairs[extentPairs.count++] = Vector4(e.minimum, e.maximum, 0.0f, 0.0f);
        else {
            extentPairs[extentPairs.count - 1].z = e.minimum;
            extentPairs[extentPairs.count - 1].w = e.maximum;
        }
        axes[axes.count++] = Vector4(n.x, n.y, n.z, 0.0f);
    }
    for (int32_t i = 0; i < volume.edges.count; ++i) {
        const Vector3& e = volume.edges[i];
        const Vector3 candidates[3] = {Vector3(0.0f, e.z, -e.y), Vector3(-e.z, 0.0f, e.x), Vector3(e.y, -e.x, 0.0f)};
        for (const Vector3& c : candidates) {
            if (Vector3LengthSquared(c) < 0.001f) continue;
            bool parallel = false;
            for (int32_t k = 0; k < axes.count && !parallel; ++k) {
                Vector3 cross;
                Vector3Cross(cross, c, Vector3(axes[k]));
                parallel = Vector3LengthSquared(cross) < 0.0001f;
            }
            if (!parallel) axes[axes.count++] = Vector4(c.x, c.y, c.z, 0.0f);
        }
    }
    if (volume.points.count != 0) {
        Vector3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int32_t i = 0; i < volume.points.count; ++i) {
            const Vector3& p = volume.points[i];
            low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        boxCentre = Vector4((high.x + low.x) * 0.5f, (high.y + low.y) * 0.5f, (high.z + low.z) * 0.5f, 0.0f);
        boxHalfExtents = Vector4((high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f, 0.0f);
    }
    if (axes.count % 2 != 0) {
        axes[axes.count] = axes[axes.count - 1];
        ++axes.count;
    }
    extentPairs.count = axes.count / 2;
    // Rounds down to the first pair not wholly filled from stored extents. With 5 own axes, pairs
    // 0 and 1 stand, and pair 2, whose second axis is a cross or the repeated one, is measured
    // whole.
    for (int32_t p = (volumeAxes & ~1) / 2; p < extentPairs.count; ++p) {
        const CullingInterval a = volume.ExtentAlong(Vector3(axes[2 * p]));
        const CullingInterval b = volume.ExtentAlong(Vector3(axes[2 * p + 1]));
        extentPairs[p] = Vector4(a.minimum, a.maximum, b.minimum, b.maximum);
    }
}

void ConvexVolume::Flatten(FlatConvexVolume& out) const {
    out.boxCentre = boxCentre;
    out.boxHalfExtents = boxHalfExtents;
    // More than the copy's room is cut; the pairs never outnumber the axes
    // they pair.
    out.axisCount = std::clamp(axes.count, 0, FlatConvexVolume::kMaxAxes);
    out.pairCount = std::clamp(std::min(extentPairs.count, out.axisCount / 2), 0, FlatConvexVolume::kMaxPairs);
    for (int32_t i = 0; i < out.axisCount; ++i) out.axes[i] = axes[i];
    for (int32_t i = 0; i < out.pairCount; ++i) out.pairs[i] = extentPairs[i];
}

int32_t ConvexVolume::ClassifyBox(const FlatConvexVolume& flat, const CullingBox& box) {
    const float centre[3] = {box.centre.x, box.centre.y, box.centre.z};
    const float half[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    const float volumeCentre[3] = {flat.boxCentre.x, flat.boxCentre.y, flat.boxCentre.z};
    const float volumeHalf[3] = {flat.boxHalfExtents.x, flat.boxHalfExtents.y, flat.boxHalfExtents.z};
    // The cheapest separation comes first: three comparisons of centre distance against summed
    // half extents, without any projection.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(centre[k] - volumeCentre[k]) > half[k] + volumeHalf[k]) return kBoxOutside;
    bool inside = true;
    // r is the box's greatest reach from its centre along a. For a = (1, 2, 0) and half extents of
    // 1 it is 1 + 2 = 3.
    auto interval = [&](const Vector4& a, float& low, float& high) {
        const float c = a.x * centre[0] + a.y * centre[1] + a.z * centre[2];
        const float r = std::fabs(a.x) * half[0] + std::fabs(a.y) * half[1] + std::fabs(a.z) * half[2];
        low = c - r;
        high = c + r;
    };
    for (int32_t j = 0; j < flat.pairCount; ++j) {
        const Vector4& e = flat.pairs[j];
        float lowA, highA, lowB, highB;
        interval(flat.axes[2 * j], lowA, highA);
        interval(flat.axes[2 * j + 1], lowB, highB);
        // Strict comparisons, so a box that only touches the volume is not outside.
        if (e.x > highA || lowA > e.y || e.z > highB || lowB > e.w) return kBoxOutside;
        // Once the box sticks out along one axis it can no longer be inside, but the loop goes on
        // because a later axis may still separate the two.
        if (inside && (e.x > lowA || highA > e.y || e.z > lowB || highB > e.w)) inside = false;
    }
    return inside ? kBoxInside : kBoxPartlyInside;
}

}  // namespace qel
