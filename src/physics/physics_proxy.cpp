/*
 * Moves a proxy, a capsule body with a list of extra prims, toward targets its owner sets. Build
 * makes the capsule, the body and a motor joint; smoothing then eases size, turn and offset and
 * works out bodyTarget. From there control takes one of two ways: DriveBody steers the joint's
 * motors, or Move solves contact planes and places the body itself. Both start from bodyPosition
 * and share the contact array, its count and minSeparation, which each of them resets. The proxy's
 * address is stored in its geometry's user data, so it must stay put while that geometry lives.
 */
#include "physics/physics_proxy.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <cstdio>
#include <cstring>

#include "core/tracker/game_tracker.h"
#include "physics/collision_ray.h"
#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"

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

// Steps by at most limit and lands exactly on the target: from 10 toward 40 with limit 20 gives
// 30, then 40. The limit must not be negative, since std::clamp needs its bounds in order.
float Toward(float current, float target, float limit) {
    return current + std::clamp(target - current, -limit, limit);
}

// Exact comparison is enough, because SmoothShape copies the target itself on its last step.
bool Differs(const qel::Quat& a, const qel::Quat& b) { return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w; }

// The proxy and its prims smooth the same fields by the same steps; `point`
// is where each puts the result (bodyTarget, computedPosition).
template <class Shape>
void SmoothShape(Shape& s, Geometry* geometry, float D, qel::Vector3& point) {
    // Only a capsule has a radius and length to follow; turn and offset are smoothed for any type,
    // and without a geometry too.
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
        // r is the turn still to be made: r applied after the current orientation gives the
        // target.
        qel::Quat r = qel::QuatProduct(s.targetOrientation, qel::QuatConjugated(s.currentOrientation));
        // A quaternion and its negative are the same rotation; the one with w at or above zero
        // turns by 180 degrees at most, so the shape takes the short way round.
        if (r.w < 0.0f) r = qel::Quat(-r.x, -r.y, -r.z, -r.w);
        // Rounding can push w slightly past 1, where acos would return NaN.
        const float half = std::acos(std::clamp(r.w, -1.0f, 1.0f));
        const float sine = std::sin(half);
        const qel::Vector3 axis = sine != 0.0f ? qel::Vector3(r.x / sine, r.y / sine, r.z / sine, 0.0f)
                                               : qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        const float step = kTurnRate * D;
        // half is half the turn angle, hence the doubling. At D = 1 the step is 0.2 radians, so a
        // turn of 0.5 goes 0.2, 0.2, and the last 0.1 is finished by copying the target.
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
        // With D = 1 the limit is 20: a gap of length 50 closes by 20/50 of itself, leaving 30,
        // then 10, then the offset lands exactly. The division is reached only when d is above the
        // limit.
        if (d <= limit)
            s.currentOffset = s.targetOffset;
        else
            s.currentOffset = s.currentOffset + gap * (limit / d);
    }
    s.baseOrientationUsed = s.baseOrientation;
    // The offset turns with the base orientation only; the shape's own orientation does not move
    // the point.
    point = s.position + qel::QuatRotated(s.baseOrientationUsed, s.currentOffset);
    point.w = 0.0f;
    if (geometry != nullptr) {
        qel::Quat local = qel::QuatProduct(s.baseOrientationUsed, s.currentOrientation);
        // Repeated small turns let the quaternion's length drift, so the product is brought back
        // to unit length before the geometry gets it.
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

ProxyOwnerDescriber s_describeOwner = nullptr;

// Without a describer or an owner the result is a default-made info, so callers must cope with a
// null name.
ProxyOwnerInfo DescribeOwner(const Instance* owner) {
    return s_describeOwner != nullptr && owner != nullptr ? s_describeOwner(owner) : ProxyOwnerInfo{};
}

bool IsFinite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Dot3(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

qel::Vector3 Flat3(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

// The rays of the move's tunnelling guard.
constexpr uint32_t kMoveRayFlagsEnemy = 0x42C11AB;
constexpr uint32_t kMoveRayFlagsOther = 0x2C19E7;
// MergeContactPlane compares a plane's limit with this by equality, so an unlimited plane must
// carry exactly this value.
constexpr float kUnlimited = 3.40282e38f;
// The cosine of about 8 degrees: unit normals closer together than that count as one plane.
constexpr float kMergeDot = 0.99f;
constexpr float kReplaceDepth = 1.0f;
constexpr float kSweepRise = 1.0f;
constexpr int32_t kNameLimit = 127;

}  // namespace

void PHYSICS_SetProxyOwnerDescriber(ProxyOwnerDescriber describe) { s_describeOwner = describe; }

void CollisionPrim::Smooth() { SmoothShape(*this, geometry, FrameFactor(), computedPosition); }

void CollisionPrim::Update() {
    Smooth();
    // computedPosition is a world position and only the body's position is taken off, no rotation,
    // so the local position fits a body at identity orientation, the one Move sets.
    if (geometry != nullptr && body != nullptr) geometry->SetLocalPosition(computedPosition - body->position);
}

void CollisionPrim::SetBaseOrientation(const qel::Quat& q) {
    if (baseIsQuaternion) {
        baseOrientation = q;
        return;
    }
    // Keeps only the turn about z: a rotation vector of (0.3, 0, 1.2) becomes (0, 0, 1.2), so tilt
    // never reaches the shape.
    qel::Vector3 v;
    qel::QuatToRotationVector(v, q);
    v.x = v.y = 0.0f;
    qel::QuatFromRotationVector(baseOrientation, v);
}

// Same rule as for a prim, with fullOrientation as the switch: nonzero takes q whole, zero keeps
// its z turn alone.
void PhysicsProxy::SetOrientation(const qel::Quat& q) {
    if (fullOrientation != 0) {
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

// The flag matters besides the geometry's own flags: Move skips a disabled prim without querying
// it.
void CollisionPrim::Disable() {
    disabled = 1;
    if (geometry != nullptr) geometry->SetFlags(0);
}

PhysicsProxy::~PhysicsProxy() {
    while (prims != nullptr) RemoveAttachment(prims->id);
}

// Takes over g only on success; on -1 it is still the caller's. The new prim goes to the head of
// the list, which AddCapsuleAttachment relies on, and ids count upward, so a removed prim's id is
// not handed out again.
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
    const int32_t id = AddAttachment(g);
    if (id < 0) {
        // No prim took the capsule, so it must go back to the pool here or its slot would stay
        // used.
        world.DestroyGeometry(g);
        return -1;
    }
    SetUpAttachment(*prims, user, segment, collisionClass);
    return id;
}

void PhysicsProxy::SetUpAttachment(CollisionPrim& node, const GeometryOwner* user, int32_t segment,
                                   int32_t collisionClass) {
    // A caller's record is copied into the node; without one the configured instance stands as
    // owner. The proxy field is set afterwards in both cases, so a copied record cannot name
    // another proxy.
    if (user != nullptr) node.owner = *user;
    else node.owner.owner = config.instance;
    node.owner.proxy = this;
    node.body = body;
    node.segment = segment;
    // A negative segment means the prim follows none, so neither its position nor its orientation
    // is taken from one.
    node.positionFromSegment = node.orientationFromSegment = segment >= 0 ? 1 : 0;
    if (node.geometry != nullptr) {
        node.geometry->SetCollisionClass(collisionClass);
        // The geometry keeps a pointer into the node, so the node must outlive the geometry's use
        // of it.
        node.geometry->SetUserData(&node.owner);
    }
}

void PhysicsProxy::RemoveAttachment(int32_t id) {
    // Walking the links rather than the nodes lets the head be unlinked like any other prim. An
    // unknown id changes nothing.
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
    // Sizes are written to the geometry here because SmoothShape, finding current equal to target,
    // would skip its own SetRadius and SetLength.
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

// Smoothing comes first because it computes the bodyTarget that DriveBody steers toward.
void PhysicsProxy::Update() {
    Smooth();
    DriveBody(FrameFactor());
}

// Puts the body on its target at once, with no motors and no contact test, as after a teleport.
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

// Takes the turned offset back off the body's position, the reverse of what SmoothShape adds. The
// result is the owner's position as the body's actual place implies it, which can differ from the
// position asked for.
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

// Rewrites a contact as the proxy sees it, with the normal pointing from the other geometry toward
// the proxy. A floor stored with the proxy first has normal (0, 0, -1) and comes out as (0, 0, 1).
// Relative velocity flips along with it, while the depth keeps its sign, negative for overlap.
// Move's solver and ClipVelocity depend on this direction.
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

// Contacts add up over several calls until DriveBody or Move sets the count back to zero; points
// beyond kMaxContacts are dropped.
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
    // The motors get the contact force limit right away instead of at the next DriveBody.
    if (joint != nullptr)
        for (int32_t axis = 0; axis < 3; ++axis) joint->SetMotorMaxForce(axis, touchForce);
}

void PhysicsProxy::DriveBody(float frameFactor) {
    // Written as a negated comparison so that NaN is refused along with zero and negative time,
    // before the divisions below.
    if (body == nullptr || !(frameFactor > 0.0f)) return;
    const float step = std::min(frameFactor, kMaxDriveStep);
    bodyPosition = body->position;
    // The share of the frame the capped step covers: 1 for ordinary frames, and 0.5 when the frame
    // is twice kMaxDriveStep.
    driveScale = step / frameFactor;
    if (joint == nullptr) {
        body->SetPosition(bodyTarget);
    } else {
        const float v[3] = {(bodyTarget.x - bodyPosition.x) / step, (bodyTarget.y - bodyPosition.y) / step,
                            (bodyTarget.z - bodyPosition.z) / step};
        // The count covers contacts collected since the last drive, so it must be read before it
        // is cleared below.
        const float force = contactCount < 1 ? freeForce : touchForce;
        for (int32_t axis = 0; axis < 3; ++axis) {
            joint->SetMotorVelocity(axis, v[axis]);
            joint->SetMotorMaxForce(axis, force);
        }
    }
    minSeparation = 0.0f;
    contactCount = 0;
}

bool PhysicsProxy::Build(Instance* owner, float radius, float length, float massIn, uint16_t mask, float secondLimitIn,
                         float motorForce, float massScale, int32_t collisionClass, int32_t contactGroup, bool pushableIn,
                         PhysicsProxyGeometryFilter filter) {
    MultibodySystemImpl* world = PeekMultibodySystem();
    const ProxyOwnerInfo info = DescribeOwner(owner);
    const char* who = info.name != nullptr ? info.name : "?";
    // 1: a capsule made before goes back first.
    if (geometry != nullptr && body == nullptr && world != nullptr && world->OwnsGeometry(geometry))
        world->DestroyGeometry(geometry);
    // When a body exists the old capsule belongs to it and goes back with it in step 4, so here
    // only the pointer is dropped.
    geometry = nullptr;
    Geometry* capsule = world != nullptr ? world->CreateGeometry() : nullptr;
    if (capsule == nullptr) {
        ReportPhysicsWarning("PhysicsProxy::Build: no capsule for %s\n", who);
        return false;
    }
    // 2
    capsule->InitCapsule(radius, length, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    // Only the address is taken now; the record itself is filled in step 3.
    capsule->SetUserData(&reference);
    capsule->SetFriction(0.0f);
    capsule->SetContactCoefficient(0.0f);
    capsule->SetCollisionClass(collisionClass);
    capsule->SetFlags(kGeomFlagsFull);
    currentRadius = targetRadius = radius;
    currentLength = targetLength = length;
    // 3
    mass = massIn;
    collisionMask = mask;
    secondLimit = secondLimitIn;
    maxMotorForce = motorForce;
    massValue = massScale;
    pushable = pushableIn ? 1 : 0;
    contactFilter = filter;
    // DriveBody picks between these two: motorForce while nothing touches, secondLimitIn while
    // something does.
    freeForce = motorForce;
    touchForce = secondLimitIn;
    reference = GeometryOwner{};
    reference.owner = owner;
    reference.proxy = this;
    minSeparation = 0.0f;
    contactCount = 0;
    collisionDisabled = 0;
    shapeKind = -1;
    config.instance = owner;
    config.proxyClass = collisionClass;
    config.radius = radius;
    config.capsuleHeight = length;
    config.enabled = 1;
    config.filter = filter;
    // 4: a joint and a body made before go back (the body takes its
    // geometries with it).
    if (joint != nullptr && world->IsLiveJoint(joint)) world->DestroyJoint(joint);
    joint = nullptr;
    if (body != nullptr && world->IsLiveBody(body)) world->DestroyBody(body);
    body = nullptr;
    Body* made = world->CreateBody();
    if (made == nullptr) {
        world->DestroyGeometry(capsule);
        ReportPhysicsWarning("PhysicsProxy::Build: no body for %s\n", who);
        return false;
    }
    // 5
    MassProperties properties;
    if (capsule->GetType() == Geometry::kTypeCapsule) properties.InitCapsule(mass, radius, length);
    else properties.InitSphere(mass, capsule->GetBoundingRadius());
    // A hundredfold inertia makes the same torque change the body's spin a hundredth as much, so
    // contacts hardly turn it.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) properties.inertia.m[r][c] *= 100.0f;
    made->SetMassProperties(properties);
    made->AddGeometry(capsule);
    made->SetLinearDamping(0.0f);
    made->SetAngularDamping(0.0f);
    made->SetUserData(owner);
    // 6
    char name[160];
    // With at most 127 characters of name and ten digits the text fits the buffer. A name "guard"
    // with number 7 becomes "guard07".
    if (info.name != nullptr && std::strlen(info.name) > static_cast<size_t>(kNameLimit))
        std::snprintf(name, sizeof name, "NAME TOO LONG");
    else
        std::snprintf(name, sizeof name, "%s%02u", who, info.number);
    made->SetName(name);
    // 7
    made->SetSleepParameters(qel::Vector4(0.5f, 0.01f, 30.0f, 0.0f));
    made->SetContactGroup(contactGroup);
    made->SetPosition(position);
    bodyPosition = bodyTarget = position;
    // 8
    Joint* upright = world->CreateJoint();
    if (upright == nullptr) {
        // The capsule was added to this body and goes with it, so it is not destroyed separately.
        world->DestroyBody(made);
        ReportPhysicsWarning("PhysicsProxy::Build: no joint for %s\n", who);
        return false;
    }
    upright->InitBallWithAxes(nullptr, made, made->GetPosition());
    for (int32_t axis = 0; axis < 3; ++axis) {
        upright->EnableMotor(axis, true);
        upright->SetMotorMaxForce(axis, motorForce);
    }
    upright->SetEnabled(true);
    // The members are set only when all three objects exist; a failure to make the body or the
    // joint leaves body, geometry and joint null.
    body = made;
    geometry = capsule;
    joint = upright;
    // Prims attached before this call need the new body, since their Update works out positions
    // relative to it.
    for (CollisionPrim* prim = prims; prim != nullptr; prim = prim->next) prim->body = body;
    return true;
}

int32_t PhysicsProxy::QueryContactsOf(Geometry* of, ProxyContact* out, int32_t capacity) const {
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || of == nullptr || out == nullptr || capacity <= 0) return 0;
    ContactPoint records[kMaxContacts];
    // The local array bounds the query too, so a larger capacity still yields at most
    // kMaxContacts.
    const int32_t room = capacity < kMaxContacts ? capacity : kMaxContacts;
    const int32_t count = world->CollideGeometryWithWorld(records, room, of);
    for (int32_t i = 0; i < count; ++i) {
        MakeContactView(out[i], *this, records[i]);
        // ClipVelocity passes over contacts whose trailing[0] is zero, so queried ones are marked
        // here.
        out[i].trailing[0] = 1;
        out[i].trailing[1] = 0;
    }
    return count;
}

int32_t PhysicsProxy::QueryWorldContacts(ProxyContact* out, int32_t capacity) const {
    if (body == nullptr) return 0;
    return QueryContactsOf(geometry, out, capacity);
}

// Goes from bodyPosition toward bodyTarget. Each pass gathers contacts at P, turns them into
// planes, solves for the correction to the target that satisfies them, and checks the straight
// line from the start by ray. The second pass repeats this at the new P to catch surfaces met only
// there. At the end the velocity is clipped against the contacts and the body is given the
// position and the speed the move really made. When it returns early, the caller's velocity is
// untouched.
void PhysicsProxy::Move(qel::Vector3& velocity, float clip, float extraClip) {
    // 1
    if (collisionDisabled || body == nullptr) return;
    body->SetOrientation(qel::kQuatIdentity);
    const qel::Vector3 start = Flat3(bodyPosition);
    const qel::Vector3 target = Flat3(bodyTarget);
    qel::Vector3 P = start;
    if (start.x == target.x && start.y == target.y && start.z == target.z) return;
    if (!IsFinite(start) || !IsFinite(target)) return;
    contactCount = 0;
    ProxyMovePlane planes[kMaxContacts];
    // A proxy its owner configured without Build names its owner there.
    Instance* owner = reference.owner != nullptr ? reference.owner : config.instance;
    const ProxyOwnerInfo info = DescribeOwner(owner);
    const uint32_t rayFlags = info.enemy ? kMoveRayFlagsEnemy : kMoveRayFlagsOther;
    const float pullBack = geometry != nullptr ? geometry->GetBoundingRadius() * 0.5f : 0.0f;

    auto merge = [&](const ProxyContact& contact) {
        return MergeContactPlane(contacts, planes, contactCount, contact, P, target);
    };

    for (int32_t pass = 0; pass < kMovePasses; ++pass) {
        // Stored depths were measured at the old P; they are taken again at the new one so that
        // MergeContactPlane compares old and new contacts from the same place.
        if (pass == 1)
            for (int32_t i = 0; i < contactCount; ++i)
                contacts[i].separation = Dot3(planes[i].n, P) - planes[i].c - kMoveSkin;
        body->SetPosition(P);
        bool changed = false;
        ProxyContact found[kMaxContacts];
        const int32_t count = QueryWorldContacts(found, kMaxContacts);
        for (int32_t i = 0; i < count && contactCount < kMaxContacts; ++i) {
            const ProxyContact& c = found[i];
            if (contactFilter != nullptr && !contactFilter(geometry, c.other)) continue;
            // merge stands first so that it runs for every contact; the other way round, one
            // change would short-circuit the rest away.
            changed = merge(c) || changed;
        }
        for (const CollisionPrim* prim = prims; prim != nullptr && contactCount < kMaxContacts; prim = prim->next) {
            if (prim->disabled) continue;
            const int32_t n = QueryContactsOf(prim->geometry, found, kMaxContacts);
            for (int32_t i = 0; i < n && contactCount < kMaxContacts; ++i) changed = merge(found[i]) || changed;
        }
        // No new or replaced plane means the solve has nothing to add, so P from the first pass
        // stands.
        if (pass == 1 && !changed) break;
        const qel::Vector3 x = SolveMovePlanes(planes, contactCount, pass == 1);
        qel::Vector3 candidate = Flat3(target + x);
        // The tunnelling guard: what the straight line from the start hits
        // pulls the candidate back in front of it.
        bool taken = false;
        for (int32_t test = 0; test < kMoveRayTests; ++test) {
            CollisionHit hit;
            if (!CollisionRayCast(rayFlags, start, candidate, hit, owner)) {
                taken = test < kMoveRayTests - 1;
                break;
            }
            // The candidate moves to the hit point, lifted off the surface along its normal by
            // half the bounding radius, and is then tested again from the start.
            const qel::Vector3 back = Flat3(hit.position + Flat3(hit.normal) * pullBack);
            // A correction that leaves the candidate where it was (a target
            // resting on a face, nothing to pull back by without a capsule)
            // finds no tunnelling: the candidate is taken, never refused by
            // hitting its own face twenty times.
            if (back.x == candidate.x && back.y == candidate.y && back.z == candidate.z) {
                taken = true;
                break;
            }
            candidate = back;
        }
        // Without an accepted candidate P keeps its last accepted value, which on the first pass
        // is the start itself.
        if (!taken) break;
        P = candidate;
        if (contactCount >= kMaxContacts) break;
    }

    // 3
    qel::Vector3 v = velocity;
    minSeparation = 0.0f;
    const float frameTime = gGT.frameTime;
    for (int32_t i = 0; i < contactCount; ++i) {
        contacts[i].separation = Dot3(planes[i].n, P) - planes[i].c - kMoveSkin;
        minSeparation = std::fmin(minSeparation, contacts[i].separation);
    }
    // Raising to the frame time makes the clipping independent of frame length: clip 0.5 removes
    // 0.5 over a time of 1 and 0.75 over a time of 2, the same as two steps of 1.
    ClipVelocity(contacts, contactCount, v, 1.0f - std::pow(1.0f - clip, frameTime), extraClip);
    velocity = v;
    body->SetPosition(P);
    // A frame of no time (paused) moves nothing: its velocity is zero, never
    // the move over zero.
    if (frameTime > 0.0f && std::isfinite(frameTime))
        body->SetLinearVelocity((P - start) * (1.0f / frameTime));
    else
        body->SetLinearVelocity(qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f));
}

// Adds the contact as a plane or folds it into one of nearly the same direction; returns whether
// the set changed, which decides if the second pass solves again.
bool PhysicsProxy::MergeContactPlane(ProxyContact* stored, ProxyMovePlane* planes, int32_t& count,
                                     const ProxyContact& contact, const qel::Vector3& P, const qel::Vector3& target) {
    const qel::Vector3 m = Flat3(contact.normal);
    const float s = contact.separation;
    // A plane of no direction or of no depth cannot take part in the solve.
    if (!IsFinite(m) || !std::isfinite(s) || count >= kMaxContacts) return false;
    // A plane from another geometry may push only up to kDynamicPlaneLimit, while a contact that
    // names none pushes without limit.
    const float limit = contact.other != nullptr ? kDynamicPlaneLimit : kUnlimited;
    auto set = [&](ProxyMovePlane& plane) {
        plane.n = m;
        // A position X is allowed when n.X is at least c, and b is how far the target falls short.
        // Leaving out the skin, with n = (0, 0, 1), P.z = 10 and s = -2, c is 12; a target at z =
        // 9 gives b = 3. The skin lowers c, so that much overlap is tolerated.
        plane.c = Dot3(m, P) - s - kMoveSkin;
        plane.b = plane.c - Dot3(m, target);
        plane.limit = limit;
    };
    for (int32_t i = 0; i < count; ++i) {
        // An unlimited plane is not replaced by a contact with a limit, which would weaken it; the
        // contact looks further or gets its own plane.
        if (planes[i].limit == kUnlimited && contact.other != nullptr) continue;
        if (!(Dot3(planes[i].n, m) > kMergeDot)) continue;
        // Only a contact more than 1.0 deeper replaces the plane.
        if (stored[i].separation <= s + kReplaceDepth) return false;
        set(planes[i]);
        stored[i] = contact;
        return true;
    }
    ProxyMovePlane& plane = planes[count];
    set(plane);
    plane.l = 0.0f;
    stored[count++] = contact;
    return true;
}

// Relaxes the planes one after another until the correction x meets n.x >= b for each, as far as
// the limits allow. One unit plane with b = 3 gives l = 3 and x = 3n in the first sweep; the
// second changes nothing and ends the loop. With a limit of 2 it stops at x = 2n.
qel::Vector3 PhysicsProxy::SolveMovePlanes(ProxyMovePlane* planes, int32_t count, bool warm) {
    qel::Vector3 x(0.0f, 0.0f, 0.0f, 0.0f);
    // x must equal the sum of n times l throughout, so kept multipliers are put into it before the
    // first sweep.
    if (warm)
        for (int32_t i = 0; i < count; ++i) x = x + planes[i].n * planes[i].l;
    for (int32_t sweep = 0; sweep < kMoveSweeps; ++sweep) {
        bool rose = false;
        for (int32_t i = 0; i < count; ++i) {
            ProxyMovePlane& plane = planes[i];
            float next = plane.l + (plane.b - Dot3(plane.n, x));
            next = std::fmin(next, plane.limit);
            // A multiplier never goes below zero: planes push the proxy away and do not pull it
            // in.
            next = std::fmax(next, 0.0f);
            if (next - plane.l >= kSweepRise) rose = true;
            x = x + plane.n * (next - plane.l);
            plane.l = next;
        }
        if (!rose) break;
    }
    x.w = 0.0f;
    return x;
}

// Takes out part of the velocity that runs into walls, working only in the horizontal plane.
// Contacts are handled in turn, each on the velocity the previous one left.
void PhysicsProxy::ClipVelocity(const ProxyContact* stored, int32_t count, qel::Vector3& v, float k, float extraClip) {
    for (int32_t i = 0; i < count; ++i) {
        const ProxyContact& c = stored[i];
        // Skips contacts still apart and surfaces facing downward; the negated comparisons drop
        // NaN values too.
        if (c.trailing[0] == 0 || !(c.separation <= 0.0f) || !(c.normal.z >= 0.0f)) continue;
        qel::Vector3 h(c.normal.x, c.normal.y, 0.0f, 0.0f);
        const float length = std::sqrt(h.x * h.x + h.y * h.y);
        // A level floor's normal has no horizontal part, so there is no direction to clip along
        // and nothing to divide by.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        h = h * (1.0f / length);
        const float d = Dot3(v, h);
        if (!(d < 0.0f)) continue;
        const float w = v.w;
        // With h = (1, 0, 0), v.x = -4 and a factor of 0.75, d is -4 and v.x becomes -1. A factor
        // above 1 would turn the motion back out of the wall.
        v = v - h * ((k + extraClip) * d);
        v.w = w;
    }
}
