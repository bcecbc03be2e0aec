// Separating-axis contact tests of an oriented box against another box and
// against a capsule, with the polygon clip and the line closest-approach
// routine they share. Normals point from the box (the first box) toward the
// other geometry; depths are zero or negative. Nothing allocates: working
// polygons are fixed local arrays and at most the stated count is written.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/contact.h"

// The two boxes of a box-box test: half extents, centres and the rows of the
// rotation matrices (each box's axes in world space).
struct BoxPairRecord {
    qel::Vector3 halfA, halfB;
    qel::Vector3 centreA, centreB;
    qel::Vector3 axesA[3];
    qel::Vector3 axesB[3];
};

// Most contacts a box-box test writes, and the working polygon of its clip.
inline constexpr int32_t kBoxBoxMaxContacts = 4;
inline constexpr int32_t kBoxClipPolygon = 8;
inline constexpr int32_t kBoxCapsuleMaxContacts = 2;

// Writes 0 to 4 contacts (the array must hold 4); the axis code of the chosen
// axis (1 to 6 faces of A then B, 7 to 15 edge pairs) goes to codeOut when given.
int32_t CollideBoxBox(ContactPoint* contacts, const qel::Vector3& halfA, const qel::Vector3& halfB,
                      const qel::Vector3& centreA, const qel::Vector3& centreB, const qel::Quat& orientationA,
                      const qel::Quat& orientationB, int32_t* codeOut = nullptr);

// Keeps the part of the polygon (2 vertices: a segment) where dot(n, x) <=
// offset; out must hold count + 1 vertices and must not overlap in. Returns
// the new count.
int32_t ClipPolygonToPlane(qel::Vector3* out, const qel::Vector3* in, int32_t count, const qel::Vector3& n, float offset);

// The midpoint of the closest points of two lines of unit directions
// (parallel lines: the foot of pointA's projection on line B and pointA).
qel::Vector3 LineClosestApproachMidpoint(const qel::Vector3& pointA, const qel::Vector3& dirA, const qel::Vector3& pointB,
                                         const qel::Vector3& dirB);

// The four corners (world space, in cyclic order) of the face of a box most
// opposed to n; axes are the box's rotation rows.
void BoxIncidentFace(const qel::Vector3& halfExtents, qel::Vector3 corners[4], const qel::Vector3& position,
                     const qel::Vector3 axes[3], const qel::Vector3& n);

// A box against the capsule of segment start-end (world) and radius; writes 0
// to 2 contacts (the array must hold 2). The axis code goes to codeOut when
// given (0 to 2 faces, 3 to 5 edges, 6 and 7 ends, 8 to 15 corners; -1 when
// the capsule is a sphere).
int32_t CollideBoxCapsule(ContactPoint* contacts, const qel::Vector3& boxCentre, const qel::Quat& boxOrientation,
                          const qel::Vector3& halfExtents, const qel::Vector3& start, const qel::Vector3& end, float radius,
                          int32_t* codeOut = nullptr);
