/*
 * Creates capsule shapes on a physics proxy and edits them by id. ApplyShapePreset is the full
 * path: it makes or resizes a shape, then sets its offset, rotation and settings. The size, offset
 * and rotation setters write only the shape's target values, and an id that finds no shape is
 * ignored. InitShapeGeometry starts the current size from the targets and ties the geometry to a
 * body.
 */
#include "physics/physics_proxy.h"

#include "core/math/quat.h"
#include "physics/geometry.h"

namespace {
constexpr float kDegreesToRadians = 0.0174533f;
}

// Returns the new shape's id, with any negative result turned into -1. Only the low byte of
// `group` is kept, so 257 is stored as 1.
int32_t PhysicsProxy::AddCapsuleShape(Instance* owner, float firstSize, float secondSize, int32_t collisionClass,
                                      int32_t group, uint8_t flag) {
    GeometryOwner user;
    user.owner = owner;
    const int32_t id = AddCapsuleAttachment(&user, firstSize, secondSize, -1, collisionClass);
    if (id < 0) return -1;
    SetShapeSettings(id, collisionClass, static_cast<uint8_t>(group), flag);
    // SetShapeSettings can enable a shape but never disables one, so a zero flag has to be handled
    // here.
    if (flag == 0)
        if (CollisionPrim* prim = FindCollisionPrim(id)) prim->Disable();
    return id;
}

void PhysicsProxy::SetShapeSize(int32_t id, float firstSize, float secondSize) {
    if (CollisionPrim* prim = FindCollisionPrim(id)) {
        prim->targetRadius = firstSize;
        prim->targetLength = secondSize;
    }
}

void PhysicsProxy::SetShapeOffset(int32_t id, const qel::Vector3& offset) {
    if (CollisionPrim* prim = FindCollisionPrim(id)) prim->targetOffset = qel::Vector3(offset.x, offset.y, offset.z, 0.0f);
}

void PhysicsProxy::SetShapeRotation(int32_t id, const qel::Quat& rotation) {
    if (CollisionPrim* prim = FindCollisionPrim(id)) prim->targetOrientation = rotation;
}

void PhysicsProxy::SetShapeSettings(int32_t id, int32_t collisionClass, uint8_t group, uint8_t flag) {
    CollisionPrim* prim = FindCollisionPrim(id);
    if (prim == nullptr) return;
    if (prim->geometry != nullptr) prim->geometry->SetCollisionClass(collisionClass);
    // InitShapeGeometry replaces the whole owner record, so a group stored before that call is
    // lost.
    prim->owner.reserved = group;
    if (flag != 0) prim->Enable();
}

// `index` is the caller's memory of the shape: -1 creates one and stores its id, and later calls
// with that id change the same shape. A failed creation leaves -1, so the next call tries again.
void PhysicsProxy::ApplyShapePreset(Instance* owner, int32_t& index, const ProxyShapePreset& preset) {
    // Class 7 and group 1 are starting values; the SetShapeSettings call at the end puts the
    // preset's own in their place, the class only if the shape has a geometry.
    if (index == -1)
        index = AddCapsuleShape(owner, preset.firstSize, preset.secondSize, 7, 1, preset.flag);
    else
        SetShapeSize(index, preset.firstSize, preset.secondSize);
    if (index < 0) return;
    SetShapeOffset(index, qel::Vector3(preset.offset[0], preset.offset[1], preset.offset[2], 0.0f));
    qel::Quat rotation;
    qel::QuatFromEuler(rotation, qel::Vector3(preset.rotation[0] * kDegreesToRadians, preset.rotation[1] * kDegreesToRadians,
                                              preset.rotation[2] * kDegreesToRadians, 0.0f));
    qel::QuatNormalize(rotation);
    SetShapeRotation(index, rotation);
    SetShapeSettings(index, preset.collisionClass, preset.group, preset.flag);
}

// Releases the first match only and returns at once, so the loop never reads `next` from a removed
// shape. An owner with several shapes needs repeated calls until this returns false.
bool PhysicsProxy::ReleaseShapeOwnedBy(const void* ownerData) {
    for (CollisionPrim* prim = prims; prim != nullptr; prim = prim->next)
        if (prim->owner.data == ownerData) {
            RemoveAttachment(prim->id);
            return true;
        }
    return false;
}

void PhysicsProxy::InitShapeGeometry(CollisionPrim& shape, Instance* owner, PhysicsProxy* proxy, Body* body,
                                     const qel::Vector3& origin, int32_t collisionClass, uint8_t active) {
    Geometry* g = shape.geometry;
    // Without a geometry or a body nothing is changed, not even the shape's own fields.
    if (g == nullptr || body == nullptr) return;
    const qel::Vector3 zero(0.0f, 0.0f, 0.0f, 0.0f);
    shape.computedPosition = shape.currentOffset = shape.position = zero;
    shape.currentOrientation = shape.baseOrientationUsed = qel::kQuatIdentity;
    shape.currentRadius = shape.targetRadius;
    shape.currentLength = shape.targetLength;
    shape.disabled = active != 0 ? 0 : 1;
    shape.owner = GeometryOwner{};
    shape.owner.owner = owner;
    shape.owner.proxy = proxy;
    shape.body = body;
    // The geometry is given the address of a field inside `shape`, so the shape must stay in place
    // for as long as the geometry uses it.
    g->SetUserData(&shape.owner);
    g->SetFriction(0.0f);
    g->SetContactCoefficient(0.0f);
    g->SetCollisionClass(collisionClass);
    g->SetFlags(kGeomFlagsFull);
    // The target offset is made relative to `origin` by subtraction alone: an x of 5 with an
    // origin x of 2 gives 3.
    g->SetLocalPosition(qel::Vector3(shape.targetOffset.x - origin.x, shape.targetOffset.y - origin.y,
                                     shape.targetOffset.z - origin.z, 0.0f));
    body->AddGeometry(g);
    body->SetUserData(owner);
}
