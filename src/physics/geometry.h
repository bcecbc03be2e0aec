// A collision geometry of the physics world: a box, capsule, plane, sphere or
// convex shape, either static (its pose in world space) or on a body (its pose
// relative to the body). Every geometry with a type holds one box in the
// world's broad phase, which contacts and queries start from. Geometries come
// from the world's fixed pool (MultibodySystemImpl::CreateGeometry, which gives
// them the world's broad phase) and go back through DestroyGeometry. Game
// thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

class Body;
class Geometry;
class PhysicsProxy;
class SweepAndPrune;
struct SweepAndPruneBox;
struct Instance;
namespace qel {
class Geom;
}

// What a game geometry's user data points at: the owner instance, the owner's
// record for this geometry (the collision primitive that made it, or the
// owner's own collision record), a reserved word and the owning proxy.
// `data` has a layout of its maker's, so the physics code reads nothing
// behind it but what every maker's record starts with. The one record it reads
// is `primitiveRecord`: set only by a maker that built the geometry from a
// collision primitive's own record (sphere, box or capsule, as the geometry's
// type says), which holds the primitive's flag word that the surface flags of
// segment hits come from.
struct GeometryOwner {
    Instance* owner = nullptr;
    void* data = nullptr;
    int32_t reserved = 0;
    PhysicsProxy* proxy = nullptr;
    const uint8_t* primitiveRecord = nullptr;
    // Copied by the maker from the primitive's entry: its two flag bytes
    // (byte 0 bit 0: enabled) and its 16-bit sub id (0 when it has none).
    uint8_t primitiveFlags[2] = {0, 0};
    uint16_t primitiveSubId = 0;
};
using GeometryUserRecord = GeometryOwner;

// Collision flag bits.
inline constexpr uint8_t kGeomFlagMeshContacts = 0x01;    // contacts against the static meshes
inline constexpr uint8_t kGeomFlagPairContacts = 0x02;    // geometry-against-geometry contacts
inline constexpr uint8_t kGeomFlagRayCasts = 0x04;        // found by the world's segment casts
inline constexpr uint8_t kGeomFlagFastMeshCheck = 0x08;
inline constexpr uint8_t kGeomFlagFastPairCheck = 0x10;
inline constexpr uint8_t kGeomFlagFastAlways = 0x20;
inline constexpr uint8_t kGeomFlagMoving = 0x40;          // moving body-less geometry
inline constexpr uint8_t kGeomFlagsNew = 15;
inline constexpr uint8_t kGeomFlagsFull = 47;

using GeometryDestroyCallback = void (*)(void* owner, Geometry* geometry);

class Geometry {
public:
    static constexpr uint8_t kTypeBox = 0;
    static constexpr uint8_t kTypeCapsule = 1;
    static constexpr uint8_t kTypePlane = 2;
    static constexpr uint8_t kTypeSphere = 3;
    static constexpr uint8_t kTypeShape = 4;
    static constexpr uint8_t kTypeNone = 5;
    // Broad-phase boxes reach this far past the shape.
    static constexpr float kBroadPhaseMargin = 1.0f;

    // A fresh geometry: no type, class 1, flags 15, friction 1, no body,
    // owner, shape or box (the world keeps its pool place and broad phase).
    void Init();
    // Each initialiser sets the type and size, then registers the geometry.
    void InitSphere(float radius, const qel::Vector3& position);
    // Full edge lengths.
    void InitBox(const qel::Vector3& edges, const qel::Vector3& position, const qel::Quat& orientation = qel::kQuatIdentity);
    // A sphere of the radius swept along local z from -length/2 to length/2.
    void InitCapsule(float radius, float length, const qel::Vector3& position, const qel::Quat& orientation);
    // The geometry keeps the shape (not owned); size, radius and volume come
    // from the registered box.
    void InitShape(qel::Geom* shape, const qel::Vector3& position, const qel::Quat& orientation);
    // The plane of unit normal (x, y, z) at distance w: everything below it.
    void InitPlane(const qel::Vector3& plane);

    // Removes the old broad-phase box, recomputes the world pose and adds the
    // type's box (passive without a body and without kGeomFlagMoving).
    void Register();
    // After any move of the geometry or its body: the world pose and the
    // broad-phase box (planes stay as registered).
    void UpdateTransform();
    // Whether the body's predicted pose moves this geometry far enough to be
    // probed: never without a contact bit (0x03) and a fast-check bit (0x38);
    // always with kGeomFlagFastAlways; else when 1.5 times the move of its
    // centre exceeds its radius.
    bool NeedsSweepTest(const qel::Vector3& bodyPosition, const qel::Quat& bodyOrientation) const;

    // ---- setters (non-finite input ignored) ----
    void SetLocalPosition(const qel::Vector3& position);
    void SetLocalPath(const qel::Vector3& previous, const qel::Vector3& current);
    void SetLocalOrientation(const qel::Quat& q);
    // Both recompute the volume by the capsule rule, whatever the type.
    void SetRadius(float r);
    void SetLength(float l);
    // A geometry on a body drops kGeomFlagMoving; a moving one's box keeps a
    // pair list from now on.
    void SetFlags(uint8_t value);
    // Class 0 on a geometry on a body becomes 1.
    void SetCollisionClass(int32_t cls);
    void SetFriction(float f) { friction = f; }
    float GetFriction() const { return friction; }
    void SetContactCoefficient(float c) { contactCoefficient = c; }
    float GetContactCoefficient() const { return contactCoefficient; }
    void SetUserData(void* data) { userData = data; }
    void* GetOwnerData() const { return userData; }
    void SetDestroyCallback(GeometryDestroyCallback f) { destroyCallback = f; }

    float GetRadius() const { return radius; }
    float GetLength() const { return length; }
    uint8_t GetType() const { return type; }
    uint8_t GetCollisionClass() const { return collisionClass; }
    uint8_t GetFlags() const { return flags; }
    Body* GetBody() const { return body; }
    const qel::Quat& GetWorldOrientation() const { return worldOrientation; }
    const qel::Vector3& GetWorldPosition() const { return worldPosition; }

    // ---- queries ----
    // Box: the full diagonal of its edges; capsule, plane, sphere: the radius;
    // shape: half its broad-phase box's diagonal.
    float GetBoundingRadius() const;
    float GetSurfaceArea() const;
    // The closest surface point to a point and the normal there; a point
    // inside answers itself with normal (1, 0, 0, 0) (a plane: the plane's
    // normal, the point pushed up onto it only from below).
    void ClosestPoint(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& point) const;
    // A new shape equal to a box, capsule or sphere at the world pose (null for
    // other types); the caller owns it.
    qel::Geom* CreateShape() const;
    // Buoyancy and drag of the part of a body geometry under the water plane
    // (normal, distance), applied to its body at the submerged centre.
    void ApplyBuoyancy(const qel::Vector3& normal, float distance, float density, const qel::Vector3& flow,
                       float linearDrag, float angularDrag);

    qel::Vector3 localPosition;
    qel::Vector3 worldPosition;
    qel::Vector3 previousPosition;
    qel::Quat localOrientation = qel::kQuatIdentity;
    qel::Quat worldOrientation = qel::kQuatIdentity;
    qel::Vector3 size;       // box edges; plane normal and distance; shape registration extent
    float radius = 0.0f;
    float length = 0.0f;
    qel::Geom* shape = nullptr;
    float volume = 0.0f;
    float contactCoefficient = 0.0f;
    float friction = 1.0f;
    Geometry* prevLive = nullptr;
    Geometry* nextLive = nullptr;   // also the free-list link
    Body* body = nullptr;
    Geometry* nextInBody = nullptr;
    void* userData = nullptr;       // the owner record (a GeometryOwner for game geometries)
    GeometryDestroyCallback destroyCallback = nullptr;
    SweepAndPrune* broadPhase = nullptr;
    SweepAndPruneBox* box = nullptr;
    int32_t poolIndex = 0;
    uint8_t type = kTypeNone;
    uint8_t collisionClass = 1;
    uint8_t flags = kGeomFlagsNew;
    bool inUse = false;   // handed out by the world

private:
    void PlaceInWorld();
    void BoxFor(qel::Vector3& min, qel::Vector3& max, bool registering) const;
};
