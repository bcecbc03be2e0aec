#include "physics/physics_proxy.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/tracker/game_tracker.h"
#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {
// A geometry of the world's pool goes back to it; anything else is left alone.
void ReturnGeometry(Geometry* geometry) {
    MultibodySystemImpl& world = GetMultibodySystem();
    if (world.OwnsGeometry(geometry)) world.DestroyGeometry(geometry);
}

// How fast a smoothed shape follows its targets, per unit of frame time.
constexpr float kRadiusRate = 20.0f;
constexpr float kLengthRate = 40.0f;
constexpr float kOffsetRate = 20.0f;
constexpr float kTurnRate = 0.2f;   // radians

float Toward(float current, float target, float limit) {
    return current + std::clamp(target - current, -limit, limit);
}

bool Differs(const qel::Quat& a, const qel::Quat& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }

// The proxy and its prims smooth the same fields by the same steps; `point`
// is where each puts the result (bodyTarget, computedPosition).
template <class Shape>
void SmoothShape(Shape& s, Geometry* geometry, float D, qel::Vector3& point) {
    if (geometry != nullptr && geometry->GetType() == Geometry::kTypeCapsule) {
        if (s.targetRadius != s.currentRadius) {
            s.currentRadius = Toward(s.currentRadius, s.targetRadius, kRadiusRate * D);
            geometry->SetRadius(s.currentRadius);
        }
        if (s.targetLength != s.currentLength) {
            s.currentLength = Toward(s.currentLength, s.targetLength, kLengthRate * D);
            geometry->SetLength(s.currentLength);
        }
    }
    if (Differs(s.targetOrientation, s.currentOrientation)) {
        qel::Quat r = qel::QuatProduct(s.targetOrientation, qel::QuatConjugated(s.currentOrientation));
        if (r.w < 0.0f) r = qel::Quat(-r.x, -r.y, -r.z, -r.w);
        const float half = std::acos(std::clamp(r.w, -1.0f, 1.0f));
        const float sine = std::sin(half);
        const qel::Vector3 axis = sine != 0.0f ? qel::Vector3(r.x / sine, r.y / sine, r.z / sine, 0.0f)
                                               : qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        const float step = kTurnRate * D;
        if (2.0f * half > step) {
            qel::Quat turn;
            qel::QuatFromAxisAngle(turn, axis, step);
            s.currentOrientation = qel::QuatProduct(turn, s.currentOrientation);
        } else {
            s.currentOrientation = s.targetOrientation;
        }
    }
    const qel::Vector3 gap(s.targetOffset.x - s.currentOffset.x, s.targetOffset.y - s.currentOffset.y,
                           s.targetOffset.z - s.currentOffset.z, 0.0f);
    if (gap.x != 0.0f || gap.y != 0.0f || gap.z != 0.0f) {
        const float d = qel::Vector3Length(gap);
        const float limit = kOffsetRate * D;
        if (d <= limit)
            s.currentOffset = s.targetOffset;
        else
            s.currentOffset = s.currentOffset + gap * (limit / d);
    }
    s.baseOrientationUsed = s.baseOrientation;
    point = s.position + qel::QuatRotated(s.baseOrientationUsed, s.currentOffset);
    point.w = 0.0f;
    if (geometry != nullptr) {
        qel::Quat local = qel::QuatProduct(s.baseOrientationUsed, s.currentOrientation);
        qel::QuatNormalize(local);
        geometry->SetLocalOrientation(local);
    }
}

// Shapes start at their geometry's size and orientation, so a first update
// leaves them as made.
template <class Shape>
void TakeShapeOf(Shape& s, const Geometry* geometry) {
    s.currentRadius = s.targetRadius = geometry->GetRadius();
    s.currentLength = s.targetLength = geometry->GetLength();
    s.currentOrientation = s.targetOrientation = geometry->localOrientation;
}

float FrameFactor() { return gGT.frameTime; }

}  // namespace

void CollisionPrim::Smooth() { SmoothShape(*this, geometry, FrameFactor(), computedPosition); }

void CollisionPrim::Update() {
    Smooth();
    if (geometry != nullptr && body != nullptr) geometry->SetLocalPosition(computedPosition - body->position);
}

void CollisionPrim::SetBaseOrientation(const qel::Quat& q) {
    if (baseIsQuaternion) {
        baseOrientation = q;
        return;
    }
    qel::Vector3 v;
    qel::QuatToRotationVector(v, q);
    v.x = v.y = 0.0f;
    qel::QuatFromRotationVector(baseOrientation, v);
}

void CollisionPrim::Enable() {
    disabled = 0;
    if (geometry != nullptr) geometry->SetFlags(kGeomFlagsFull);
}

void CollisionPrim::Disable() {
    disabled = 1;
    if (geometry != nullptr) geometry->SetFlags(0);
}

PhysicsProxy::~PhysicsProxy() {
    while (prims != nullptr) RemoveAttachment(prims->id);
}

int32_t PhysicsProxy::AddAttachment(Geometry* g) {
    if (g == nullptr) return -1;
    auto* prim = new (std::nothrow) CollisionPrim;
    if (prim == nullptr) return -1;
    prim->geometry = g;
    prim->body = body;
    TakeShapeOf(*prim, g);
    prim->id = nextPrimId++;
    prim->next = prims;
    prims = prim;
    ++primCount;
    return prim->id;
}

int32_t PhysicsProxy::AddCapsuleAttachment(const GeometryOwner* user, float radius, float height, int32_t segment,
                                           int32_t collisionClass) {
    if (primCount >= kMaxAttachments) return -1;
    MultibodySystemImpl& world = GetMultibodySystem();
    Geometry* g = world.CreateGeometry();
    if (g == nullptr) return -1;
    g->InitCapsule(radius, height, qel::Vector3(0.0f, 0.0f, 0.0f), qel::Quat());
    g->SetCollisionClass(collisionClass);
    const int32_t id = AddAttachment(g);
    if (id < 0) {
        world.DestroyGeometry(g);
        return -1;
    }
    CollisionPrim* prim = prims;
    if (user != nullptr) prim->owner = *user;
    else prim->owner.owner = config.instance;
    prim->owner.proxy = this;
    prim->segment = segment;
    prim->positionFromSegment = prim->orientationFromSegment = segment >= 0 ? 1 : 0;
    g->SetUserData(&prim->owner);
    return id;
}

void PhysicsProxy::RemoveAttachment(int32_t id) {
    for (CollisionPrim** link = &prims; *link != nullptr; link = &(*link)->next) {
        CollisionPrim* prim = *link;
        if (prim->id != id) continue;
        *link = prim->next;
        ReturnGeometry(prim->geometry);
        delete prim;
        --primCount;
        return;
    }
}

CollisionPrim* PhysicsProxy::FindCollisionPrim(int32_t id) const {
    for (CollisionPrim* prim = prims; prim != nullptr; prim = prim->next)
        if (prim->id == id) return prim;
    return nullptr;
}

void PhysicsProxy::Smooth() { SmoothShape(*this, geometry, FrameFactor(), bodyTarget); }

void PhysicsProxy::Snap() {
    if (geometry != nullptr && geometry->GetType() == Geometry::kTypeCapsule) {
        currentRadius = targetRadius;
        currentLength = targetLength;
        geometry->SetRadius(currentRadius);
        geometry->SetLength(currentLength);
    }
    currentOrientation = targetOrientation;
    currentOffset = targetOffset;
    // Nothing is left to move: the smoothing steps now only place the point
    // and the geometry's orientation.
    SmoothShape(*this, geometry, FrameFactor(), bodyTarget);
}

void PhysicsProxy::Update() {
    Smooth();
    DriveBody(FrameFactor());
}

void PhysicsProxy::SyncBody() {
    Snap();
    if (body != nullptr) body->SetPosition(bodyTarget);
}

void PhysicsProxy::EnableCollision() {
    if (geometry == nullptr) return;
    collisionDisabled = 0;
    geometry->SetFlags(kGeomFlagsFull);
}

void PhysicsProxy::DisableGeometry() {
    if (geometry == nullptr) return;
    collisionDisabled = 1;
    geometry->SetFlags(0);
}

void PhysicsProxy::ReleaseBodies() {
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (body != nullptr && world != nullptr && world->IsLiveBody(body)) {
        // The body takes its geometries with it (the capsule and every prim's).
        world->DestroyBody(body);
        body = nullptr;
        geometry = nullptr;
    }
    while (prims != nullptr) RemoveAttachment(prims->id);
}

void PhysicsProxy::GetBodyOffset(qel::Vector3& out) const {
    if (!body) {
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    qel::Vector3 turned;
    qel::QuatRotateVector(baseOrientationUsed, turned, currentOffset);
    out = body->position - turned;
    out.w = 0.0f;
}

bool PhysicsProxy::OwnsGeometry(const Geometry* g) const {
    if (g == nullptr) return false;
    if (g == geometry) return true;
    for (const CollisionPrim* n = prims; n != nullptr; n = n->next)
        if (n->geometry == g) return true;
    return false;
}

void PhysicsProxy::MakeContactView(ProxyContact& out, const PhysicsProxy& proxy, const ContactPoint& c) {
    if (!proxy.OwnsGeometry(c.firstGeometry)) {
        out.normal = c.normal;
        out.velocity = c.relativeVelocity;
        out.other = c.firstGeometry;
    } else {
        out.normal = qel::Vector3(-c.normal.x, -c.normal.y, -c.normal.z, 0.0f);
        out.velocity = qel::Vector3(-c.relativeVelocity.x, -c.relativeVelocity.y, -c.relativeVelocity.z, 0.0f);
        out.other = c.secondGeometry;
    }
    out.point = c.position;
    out.separation = c.depth;
    out.face = static_cast<int16_t>(c.feature);
    out.mesh = c.mesh;
    out.group = c.meshGroup;
}

void PhysicsProxy::CollectContacts(const ContactPoint* points, int32_t count) {
    if (body == nullptr || points == nullptr) return;
    for (int32_t i = 0; i < count && contactCount < kMaxContacts; ++i) {
        const ContactPoint& c = points[i];
        const Geometry* other = c.firstGeometry != geometry ? c.firstGeometry : c.secondGeometry;
        if (contactFilter != nullptr && !contactFilter(geometry, other)) continue;
        ProxyContact& out = contacts[contactCount];
        MakeContactView(out, *this, c);
        minSeparation = std::min(minSeparation, out.separation);
        ++contactCount;
    }
    if (joint != nullptr)
        for (int32_t axis = 0; axis < 3; ++axis) joint->SetMotorMaxForce(axis, touchForce);
}

void PhysicsProxy::DriveBody(float frameFactor) {
    if (body == nullptr || !(frameFactor > 0.0f)) return;
    const float step = std::min(frameFactor, kMaxDriveStep);
    bodyPosition = body->position;
    driveScale = step / frameFactor;
    if (joint == nullptr) {
        body->SetPosition(bodyTarget);
    } else {
        const float v[3] = {(bodyTarget.x - bodyPosition.x) / step, (bodyTarget.y - bodyPosition.y) / step,
                            (bodyTarget.z - bodyPosition.z) / step};
        const float force = contactCount < 1 ? freeForce : touchForce;
        for (int32_t axis = 0; axis < 3; ++axis) {
            joint->SetMotorVelocity(axis, v[axis]);
            joint->SetMotorMaxForce(axis, force);
        }
    }
    minSeparation = 0.0f;
    contactCount = 0;
}

bool PhysicsProxy::Build(Instance* owner, float radius, float length, float, uint16_t, float, float, float,
                         int32_t collisionClass, int32_t, bool, PhysicsProxyGeometryFilter filter) {
    PhysicsProxyConfig settings;
    settings.instance = owner;
    settings.proxyClass = collisionClass;
    settings.radius = radius;
    settings.capsuleHeight = length;
    settings.enabled = 1;
    settings.filter = filter;
    Configure(settings);
    contactFilter = filter;
    currentRadius = targetRadius = radius;
    currentLength = targetLength = length;
    contactCount = 0;
    minSeparation = 0.0f;
    collisionDisabled = 0;
    return body != nullptr;
}

void PhysicsProxy::Move(qel::Vector3&, float, float) {}
