// A convex volume in the form separating-axis tests of world-aligned boxes
// read: the box around it, test directions (always an even count) and one
// {min a, max a, min b, max b} extent record for each two consecutive
// directions. Its arrays grow through the culling allocator it is bound to.
// The light pass builds a light's set from its light view volume.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"

namespace qel {

struct CullingBox;
struct LightViewVolume;
struct Matrix4;
struct ViewVolume;

// A convex volume copied into fixed room, for tests that run without the
// allocator: the box, at most kMaxAxes axes and kMaxPairs extent pairs.
struct FlatConvexVolume {
    static constexpr int32_t kMaxAxes = 64;
    static constexpr int32_t kMaxPairs = 32;
    Vector4 boxCentre;
    Vector4 boxHalfExtents;
    int32_t axisCount = 0;
    int32_t pairCount = 0;
    Vector4 axes[kMaxAxes];
    Vector4 pairs[kMaxPairs];
};

// Memory tags of the two arrays.
inline constexpr int32_t kConvexVolumeAxisTag = 3;
inline constexpr int32_t kConvexVolumeExtentTag = 4;

struct ConvexVolume {
    Vector4 boxCentre;
    Vector4 boxHalfExtents;
    FrameArray<Vector4> axes;
    FrameArray<Vector4> extentPairs;
    CullingAllocator* allocator = nullptr;

    ConvexVolume() = default;
    explicit ConvexVolume(CullingAllocator* arrays) : allocator(arrays) {}
    ~ConvexVolume() { Release(); }
    ConvexVolume(const ConvexVolume&) = delete;
    ConvexVolume& operator=(const ConvexVolume&) = delete;

    // Room for n entries in both arrays; false when the allocator has none.
    bool Reserve(int32_t n) {
        if (allocator == nullptr) return false;
        const bool a = axes.Reserve(*allocator, n, kConvexVolumeAxisTag);
        const bool b = extentPairs.Reserve(*allocator, n, kConvexVolumeExtentTag);
        return a && b;
    }
    // The volume's unit axes with their extents, then the crosses of its
    // edges with the world axes (long enough, and parallel to none taken),
    // the box around its points, and an even count (the last axis twice).
    // Without room: no axes.
    void BuildAxisSet(const LightViewVolume& volume);
    // The axis set of a view volume the same way: its planes from the far
    // one on (the near plane is no axis), then the crosses of its edges (far
    // corner i - near corner i, near corner i - near corner i - 1) with the
    // world axes; extents over its corners, the box around them. Moved by an
    // offset (extents by each axis's share of it), or with every corner and
    // plane moved by the matrix first. A volume without corners, or no room,
    // gives no axes.
    void FromViewVolume(const ViewVolume& volume, const Vector3& offset);
    void FromViewVolume(const ViewVolume& volume, const Matrix4& matrix);
    // The flat copy; axes and pairs past its room are left out (the box
    // test then answers "partly" where they would have said "outside").
    void Flatten(FlatConvexVolume& out) const;
    // The world-aligned box against a flat copy: 0 outside, 1 partly, 2
    // inside (the volume's own box only decides "outside").
    static int32_t ClassifyBox(const FlatConvexVolume& flat, const CullingBox& box);
    // Forgets storage that died with the frame heap (no free).
    void Forget() {
        axes.Forget();
        extentPairs.Forget();
    }
    // Gives both arrays back to the allocator.
    void Release() {
        if (allocator == nullptr) return;
        axes.Release(*allocator);
        extentPairs.Release(*allocator);
    }
};

}  // namespace qel
