// The collision geometry and the proxy that ties an object to its body. Least
// forms: a geometry's shape, closest point and pool links, a proxy's body
// offset; the collision geometry grows them into the full records.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/body.h"

class SweepAndPrune;
struct SweepAndPruneBox;

class Geometry {
public:
    static constexpr int32_t kTypeSphere = 3;
    static constexpr int32_t kTypeBox = 1;

    // Makes the geometry a sphere of that radius centred on the world position.
    void InitSphere(float radius, const qel::Vector3& position);
    // Makes the geometry a box of these full dimensions (axis-aligned, no
    // rotation) centred on the position.
    void InitBox(const qel::Vector3& dimensions, const qel::Vector3& position);
    // Moves the geometry; a position with a non-finite lane is ignored.
    void SetLocalPosition(const qel::Vector3& position);
    void SetUserData(void* data) { userData = data; }
    // A geometry on a body cannot take class 0: the request is ignored.
    void SetCollisionClass(int32_t cls) {
        if (cls == 0 && body) return;
        collisionClass = cls;
    }
    void SetFlags(uint32_t value) { flags = value; }
    // Closest point of the geometry to a point. A sphere answers its surface
    // point toward the point (and the outward normal), or the point itself with
    // normal (1, 0, 0, 0) when it lies inside; other kinds answer the point itself.
    void ClosestPoint(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& point) const;

    int32_t type = 0;
    float radius = 0.0f;
    qel::Vector3 dimensions;   // of a box
    qel::Vector3 position;
    void* userData = nullptr;
    int32_t collisionClass = 0;
    uint32_t flags = 0;
    Body* body = nullptr;
    Geometry* nextInBody = nullptr;   // the body's geometry list
    bool inUse = false;
    // The world's live list (nextLive also chains the free list) and the
    // geometry's place in the pool.
    Geometry* prevLive = nullptr;
    Geometry* nextLive = nullptr;
    int32_t poolIndex = 0;
    // The world's broad phase and this geometry's box in it (null while unregistered).
    SweepAndPrune* broadPhase = nullptr;
    SweepAndPruneBox* box = nullptr;
};

class PhysicsProxy {
public:
    // The body's position minus the reference offset turned by the base
    // orientation; zero without a body.
    void GetBodyOffset(qel::Vector3& out) const;

    Body* body = nullptr;
    Geometry* geometry = nullptr;   // collision shape, or null
    qel::Vector3 currentOffset;
    qel::Quat baseOrientationUsed;
};
