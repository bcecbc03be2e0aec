// The light view volume: for a shadow-casting light, the convex region whose
// occluders can throw a shadow into what the camera sees. For a point or spot
// light it is the hull of the view volume and the light's position; for a
// directional light, the view volume swept away from the light. It is kept
// in the form separating-axis tests read: corner points, face normals with
// the extent of the points along each, and edge directions. Rebuilt by the
// light pass of every render; its arrays grow through the culling allocator
// it is bound to (the scene's frame heap, so they die with the pass).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/culling_volume.h"

namespace qel {

struct ConvexVolume;
struct ViewVolume;

// Memory tags of the arrays.
inline constexpr int32_t kLightVolumePointTag = 2;
inline constexpr int32_t kLightVolumeAxisTag = 3;
inline constexpr int32_t kLightVolumeExtentTag = 4;
inline constexpr int32_t kLightVolumeEdgeTag = 5;

// How far a directional light's volume is swept away from the light.
inline constexpr float kDirectionalSweep = 1e10f;

// The largest view polyhedron the clipped build takes: sides of the view,
// and the corners, faces, loop indices and edges of the clipped solid.
inline constexpr int32_t kClipMaxViewSides = 16;
inline constexpr int32_t kClipMaxCorners = 5 * kClipMaxViewSides;
inline constexpr int32_t kClipMaxFaces = kClipMaxViewSides + 3;
inline constexpr int32_t kClipMaxLoopIndices = 16 * kClipMaxViewSides;
inline constexpr int32_t kClipMaxEdges = 8 * kClipMaxViewSides;
inline constexpr int32_t kClipMaxCornerFaces = 8;

// A convex solid as corners, faces (outward plane (n, w): inside n.x <= w,
// and the corners of each face in order) and edges (two corners and the two
// faces they separate). Fixed room; what does not fit is refused.
struct ClippedPolyhedron {
    struct Face {
        Vector3 plane;
        int32_t first = 0;  // into loop
        int32_t count = 0;
    };
    struct Edge {
        int32_t a = 0, b = 0;
        int32_t faces[2] = {0, 0};
    };
    Vector3 corners[kClipMaxCorners];
    int32_t cornerCount = 0;
    Face faces[kClipMaxFaces];
    int32_t faceCount = 0;
    int32_t loop[kClipMaxLoopIndices];
    int32_t loopCount = 0;
    Edge edges[kClipMaxEdges];
    int32_t edgeCount = 0;
    // The faces each corner lies on.
    int32_t cornerFaces[kClipMaxCorners][kClipMaxCornerFaces];
    int32_t cornerFaceCount[kClipMaxCorners] = {};

    // Derives the edges and the corners' faces from the face loops; false
    // when they do not fit.
    bool DeriveEdges();
};

struct LightViewVolume {
    CullingAllocator* allocator = nullptr;
    FrameArray<Vector3> points;
    // (nx, ny, nz, d); unit normals once finished.
    FrameArray<Vector3> axes;
    FrameArray<Vector3> edges;
    // One {min, max} of the points per axis.
    FrameArray<CullingInterval> extents;

    LightViewVolume() = default;
    explicit LightViewVolume(CullingAllocator* arrays) : allocator(arrays) {}
    ~LightViewVolume() { Release(); }
    LightViewVolume(const LightViewVolume&) = delete;
    LightViewVolume& operator=(const LightViewVolume&) = delete;

    int32_t AxisCount() const { return extents.count; }
    // Every count to 0; the storage stays.
    void Clear();
    // Forgets storage that died with the frame heap (no free).
    void Forget();
    // Gives the storage back to the allocator.
    void Release();

    // The region for a light at `light` (isPoint) or swept along the vector
    // `light` (a directional light's -z axis times the sweep). A view without
    // planes gives the empty volume. False when the arrays found no room
    // (the volume is then empty: it hides nothing).
    bool BuildFromFrustum(const ViewVolume& view, const Vector3& light, bool isPoint);
    // The view clipped to the side n.x - c >= 0 of plane (n, c) first. No
    // corner on the kept side: empty. All on it: BuildFromFrustum. A view
    // larger than the clip scratch also builds the unclipped volume.
    bool BuildClipped(const ViewVolume& view, const Vector3& clipPlane, const Vector3& light, bool isPoint);
    bool BuildFromPolyhedron(const ClippedPolyhedron& solid, const Vector3& light, bool isPoint);
    // Unit axes (a zero normal is dropped) and the extents of the points.
    void Finish();
    CullingInterval ExtentAlong(const Vector3& axis) const;
};

// A volume without axes touches every sphere.
bool SphereTouchesLightVolume(const Vector3& centre, float radius, const LightViewVolume& volume);
// Oriented box (scaled half axes, centre): 0 outside, 1 partly, 2 inside.
int32_t BoxAgainstLightVolume(const Vector3 axes[3], const Vector3& centre, const LightViewVolume& volume);
// World-aligned box: 0 outside, 1 partly, 2 inside (an empty volume: 1).
int32_t CellBoxAgainstLightVolume(const LightViewVolume& volume, const CullingBox& box);
// Spheres and oriented boxes are tested; empty never touches; any other
// kind always does.
bool CullingVolumeTouchesLightVolume(const CullingVolume& bounds, const LightViewVolume& volume);

}  // namespace qel
