// The heavy body that holds a pushed or pulled object in a plane: a box body
// of 50000 lying in the plane and a planar joint from it to the object's
// body. The object's push record holds the pieces; its owner releases them
// through the world. Game thread only.
#pragma once
#include "core/math/vector.h"

class Body;
class Geometry;
class Joint;
struct Instance;

// The push record's part that the constraint uses: the object, its body and
// the three pieces (null while no constraint exists).
struct PlanarConstraintHolder {
    Instance* instance = nullptr;
    Body* body = nullptr;
    Geometry* geometry = nullptr;
    Body* constraintBody = nullptr;
    Joint* joint = nullptr;
};

// The message a second creation posts to the object (with kPlanarConstraintExists).
inline constexpr int32_t kMessagePlanarConstraint = 269;
inline constexpr uintptr_t kPlanarConstraintExists = 15;
inline constexpr float kPlanarConstraintMass = 50000.0f;
inline constexpr float kPlanarConstraintEdge = 158.025f;
inline constexpr float kPlanarConstraintDepth = 31.605f;

class PlanarConstraint {
public:
    // The constraint through `point` across the plane of `normal`. With one
    // already made it only posts message 269 (15) to the object. Without
    // the object's body, or with a normal
    // that cannot frame a plane with the world's up axis (parallel to it,
    // zero or not finite) makes nothing, with a diagnostic; so does a world
    // without room, leaving the holder as it was.
    static void Create(PlanarConstraintHolder* holder, const qel::Vector3& point, const qel::Vector3& normal);
    // The destroy callback of its joint: nothing to do for a planar joint.
    static void OnJointDestroyed(void* userData, Joint* joint);
    // The one object whose address marks the geometry and joint as these.
    static const void* Marker();
};
