// Contacts of one world step: the point record the narrow phase, the contact
// pass and the class-pair callbacks share, and the per-body-pair record the
// island builder and the solver read. Both are memory-only: points live on the
// stack of the contact pass, records in the world's contact pool until the end
// of the step. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/solver_rows.h"

class Geometry;
struct CollisionMesh;

// One contact between two geometries (or a geometry and a static mesh). The
// narrow phase writes position, normal and depth; the contact pass the rest.
struct ContactPoint {
    qel::Vector3 position;         // world space
    qel::Vector3 normal;           // unit, from the first geometry toward the second
    float depth = 0.0f;            // separation along the normal; negative when overlapping
    uint32_t feature = 0;          // 0xFFFF for contacts of the geometry narrow phase
    qel::Vector3 relativeVelocity; // second body's point velocity minus the first's
    qel::Vector3 warmStart;        // the cached force of the previous step, or zero
    Body* firstBody = nullptr;     // null for static geometry
    Body* secondBody = nullptr;
    Geometry* firstGeometry = nullptr;
    Geometry* secondGeometry = nullptr;
    int32_t meshGroup = -1;        // contacts against the static meshes only
    const CollisionMesh* mesh = nullptr;
    float contactCoefficient = 0.0f;
    float frictionLimit = 0.0f;
    float contactValue = 0.0f;
};
inline constexpr uint32_t kContactFeatureGeometry = 0xFFFF;

// A body pair touching in the current step, filled by Init from its accepted
// points.
struct Contact {
    static constexpr int32_t kMaxPoints = 5;
    static constexpr uint8_t kPointCountMask = 0x0F;
    static constexpr uint8_t kVisited = 0x10;   // island builder, transient
    static constexpr uint8_t kSliding = 0x40;   // friction applied as a force, no friction rows
    static constexpr uint8_t kTwoWay = 0x80;    // both bodies in one contact group

    qel::Vector3 points[kMaxPoints];   // positions; w carries the depth
    qel::Vector3 normal;
    float approachSpeed[kMaxPoints] = {};
    float contactCoefficient = 0.0f;
    float frictionLimit = 0.0f;
    float contactValue = 0.0f;
    ContactNode nodes[2];              // in the first and the second body's list
    // Normal impulse per point, then the two friction impulses, then twist.
    float impulses[8] = {};
    Body* first = nullptr;             // null: the static world
    Body* second = nullptr;
    Geometry* firstGeometry[kMaxPoints] = {};
    Geometry* secondGeometry[kMaxPoints] = {};
    uint8_t rowCount = 0;
    uint8_t flags = 0;

    int32_t PointCount() const { return flags & kPointCountMask; }

    // Fills the record from count (1 to 5) accepted points and links it into
    // the second body's contact list (and the first's when both share a contact
    // group). friction is the pair's smaller geometry friction. A pair sliding
    // faster than 2.0 gets its friction at once as a force on the bodies.
    void Init(Body* firstBody, Body* secondBody, const ContactPoint* points, int32_t count, const qel::Vector3& normal,
              float friction);

    // Writes the record's rowCount rows from row `first`: one non-penetration
    // row per point, then (with a positive friction limit) two friction rows
    // at the centre of the points unless the pair slides, and a twist row
    // about the normal when there is more than one point. A first body that
    // does not take part in the solve is a moving obstacle: its surface speed
    // becomes the rows' target.
    void BuildRows(ConstraintRow* jacobian, float* error, float* target, float* low, float* high, int32_t first,
                   const SolverStepInfo& info) const;
};

// Sliding speed above which a contact's friction becomes a force.
inline constexpr float kContactSlidingSpeed = 2.0f;

// Two unit vectors perpendicular to the unit vector n and to each other, the
// friction directions of contacts and the axes of several joints.
void PerpendicularPair(const qel::Vector3& n, qel::Vector3& t1, qel::Vector3& t2);
