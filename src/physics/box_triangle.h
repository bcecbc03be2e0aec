// Contact points between an oriented box and one triangle of a static collision
// mesh. A separating-axis test on the triangle normal, the three box axes and
// the nine edge-cross axes rejects separated pairs; the contact normal is the
// triangle normal unless a box axis is clearly shallower; the contact polygon
// comes from clipping the box face against the triangle's edges or the triangle
// against the side planes of a box face. Points on triangle edges survive only
// where the face's faceFlags mark the edge as a real edge, so that a box sliding
// over a flat mesh does not catch on the seams between coplanar triangles.
//
// Nothing here allocates: all working polygons are fixed arrays on the stack.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/util/routines.h"

// One contact point of a mesh contact generator: the leading fields of a world
// contact point. The generator writes position, normal and depth; the mesh
// contact pass fills the face index; the last two words are never written here.
struct MeshContactPoint {
    qel::Vector3 position;   // world space
    qel::Vector3 normal;     // unit, from the mesh towards the body
    float depth = 0.0f;      // signed separation, negative when penetrating
    int32_t faceIndex = -1;
    int32_t reserved[2] = {};
};
static_assert(sizeof(MeshContactPoint) == 48);

// The box as the caller gives it. rotation turns box-space directions into world
// space (rows are the box axes); inverseRotation is its transpose.
struct ContactBox {
    qel::Vector3 position;
    qel::Matrix4 rotation;
    qel::Matrix4 inverseRotation;
    qel::Vector3 halfExtents;
    qel::BoundingBox queryBox;   // world box the mesh face query uses
};

// faceFlags bits naming the triangle's edges as real edges (AB, BC, CA). A clip
// vertex carries these as its triangle feature identifiers.
inline constexpr int16_t kTriangleEdgeAB = 8;
inline constexpr int16_t kTriangleEdgeBC = 16;
inline constexpr int16_t kTriangleEdgeCA = 32;

// Which side of the pair a feature identifier (and a clip plane) belongs to.
enum ClipFeatureSide : int32_t {
    kClipSideBox = 0,
    kClipSideTriangle = 1,
};

// A vertex of a contact polygon. For each side, feature[side][0] is the feature
// of the polygon edge arriving at the vertex and feature[side][1] that of the
// edge leaving it; -1 means the edge is not a feature of that side. Box features
// are the box edges 0 to 11 (4 x the edge's axis + 1 when it lies on the positive
// side of the next axis + 2 when on the positive side of the axis after that);
// triangle features are the edge bits above.
struct ClipVertex {
    qel::Vector3 position;
    int16_t feature[2][2] = {{-1, -1}, {-1, -1}};
};

// Clips a polygon (count vertices, 2 vertices a segment, 1 a point) against the
// half space planeNormal . p - planeDistance <= 0. Vertices of an edge that
// crosses the plane get the plane's featureId on its side. out must hold
// count + 1 vertices and must not overlap in; no more are ever written (a
// polygon that is not convex loses what would not fit). Returns the new count.
int32_t ClipPolygonAgainstPlane(ClipVertex* out, const ClipVertex* in, int32_t count, const qel::Vector3& planeNormal,
                                float planeDistance, int16_t featureId, ClipFeatureSide side);

class BoxTriangleCollider {
public:
    // Contact kinds: which normal the points use.
    static constexpr int32_t kKindTriangleNormal = 1;
    static constexpr int32_t kKindBoxX = 2;   // kKindBoxX + axis for y and z

    // The contact points (world space) of the box against the triangle given by
    // its world corners, at most capacity of them; 0 when they are separated, the
    // triangle is degenerate or the box centre lies behind its plane. The front
    // side is the one (B - A) x (C - A) points to.
    int32_t Collide(MeshContactPoint* out, int32_t capacity, const ContactBox& box, const qel::Vector3 triangle[3],
                    uint8_t faceFlags);

    // The two clipping paths, on the state Collide set up; both write box-space
    // points. ClipBoxFace clips the box face facing the triangle against the
    // triangle's edges; ClipTriangle clips the triangle against the side planes of
    // the box face of the contact axis (kind kKindBoxX to kKindBoxX + 2).
    int32_t ClipBoxFace(MeshContactPoint* out, int32_t capacity) const;
    int32_t ClipTriangle(MeshContactPoint* out, int32_t capacity, int32_t kind) const;
    // The four corners of the box face opposed to the contact normal, each with
    // the two face edges through it as box features.
    void SelectBoxFace(ClipVertex out[4]) const;

    // Working state, box space.
    qel::Vector3 m_a, m_b, m_c;
    qel::Vector3 m_ab, m_bc, m_ca;
    qel::Vector3 m_normal;          // unit triangle normal
    qel::Vector3 m_contactNormal;   // from the triangle towards the box
    qel::Vector3 m_halfExtents;
    const ContactBox* m_box = nullptr;
    float m_separation = 0.0f;
    int32_t m_kind = kKindTriangleNormal;
    uint8_t m_faceFlags = 0;
};
