// The view volume: the convex polyhedron of one view in world space, which
// everything the scene draws is culled against. Rebuilt from the view
// description at every render; its arrays come from the scene's culling
// allocator.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/culling_volume.h"
#include "render/scene/render_view_desc.h"

namespace qel {

class OcclusionTree;

// Memory tags of the two arrays.
inline constexpr int32_t kViewVolumePlaneTag = 0;
inline constexpr int32_t kViewVolumeCornerTag = 1;

struct ViewVolume {
    // The eye for a perspective view; one unit ahead of the camera for a
    // parallel one.
    Vector3 referencePoint;
    CullingAllocator* allocator = nullptr;
    uint8_t perspective = 1;
    // (nx, ny, nz, w): a point x is inside when n.x <= w; normals point out.
    // 0 near, 1 far, then the sides; side 2 + k passes through near corners
    // k - 1 and k (modulo their count) and the far corners behind them.
    FrameArray<Vector3> planes;
    // The near corners, then the far corners in the same order; w is 0.
    FrameArray<Vector3> corners;

    explicit ViewVolume(CullingAllocator* arrays) : allocator(arrays) {}
    ~ViewVolume();
    ViewVolume(const ViewVolume&) = delete;
    ViewVolume& operator=(const ViewVolume&) = delete;

    // Six planes and eight corners of the view in world space. A field of view
    // of exactly 0 is a parallel view; any other value is a perspective one.
    // When the allocator has no room the volume is left without planes (it
    // then touches everything but the empty kind) and the answer is false.
    bool Build(const RenderViewDesc& view);
    // The part of the view a tree still covers: its narrowed extents between
    // its near and far depths, then moved to the tree's viewpoint. False
    // (and no planes) when the allocator has no room.
    bool BuildFromTree(const OcclusionTree& tree);
    // Every point moves by delta and every plane's distance grows by
    // dot(delta, normal); the reference point stays.
    void Shift(const Vector3& delta);
    // Both counts to 0; the storage stays.
    void Clear();
    // False when the volume lies wholly outside one of the planes; true
    // otherwise. Cones and capsules are clipped plane by plane, so the answer
    // is conservative. Empty never touches; unbounded and unknown kinds always
    // do. A sphere exactly its radius outside a plane still touches.
    bool Touches(const CullingVolume& volume) const;
};

// A clip plane (n, w), n.x = w on the plane, leaves something of the view
// when at least one corner of the volume lies strictly on its n.x > w side.
// A volume without corners is kept.
bool ClipPlaneKeepsView(const Vector3& plane, const ViewVolume& volume);

}  // namespace qel
