/*
 * Creates sphere, capsule and box collision shapes for an instance and keeps them in the
 * instance's shape table. A shape definition is scaled and sent to the creator for its kind, which
 * takes a geometry from the multibody system, places it in the world from the instance's position
 * and rotation, and fills a primitive record. A shared last step hangs the records on the geometry
 * and registers it. If that step fails, the geometry and its records are given back and the caller
 * gets null. Releasing the table undoes all of this for each registered shape.
 */
#include "instance/model/instance_collision_shapes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr uint8_t kShapeGeometryFlags = 0x46;
constexpr uint8_t kDataBitsCleared = 0x02 | 0x08 | 0x40;
constexpr uint8_t kCodeSphere = 1;
constexpr uint8_t kCodeBox = 5;
constexpr uint8_t kCodeCapsule = 10;

const char* ObjectName(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(unnamed)";
}

// Floors instead of truncating, so -1.5 becomes -2 and not -1. The floored value has to fit in 16
// bits.
int16_t Floor16(float v) { return static_cast<int16_t>(std::floor(v)); }

template <class T>
T* Make() {
    // The block comes from the engine heap, so it goes back through Free, not delete. Free runs no
    // destructor, which limits this to plain record types.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(T));
    return ::new (block) T{};
}
void Free(void* block) {
    if (block != nullptr) qel::GetDefaultAllocator()->Free(block);
}

// The geometry's records (owner, collision data, primitive) and the
// geometry itself go back.
void ReleaseShape(Geometry* geometry) {
    if (geometry == nullptr) return;
    // Fetched before the user data is cleared and the geometry destroyed, since the records can be
    // reached only through it. They are freed even when the multibody system is gone.
    auto* owner = static_cast<GeometryOwner*>(geometry->GetOwnerData());
    geometry->SetUserData(nullptr);
    if (MultibodySystemImpl* world = PeekMultibodySystem()) world->DestroyGeometry(geometry);
    if (owner == nullptr) return;
    if (auto* data = static_cast<ShapeCollisionData*>(owner->data)) {
        Free(data->primitive.Get());
        Free(data);
    }
    Free(owner);
}

// The instance's matrix (Euler z-y-x, its position as translation) and the
// world point of the offset.
qel::Matrix4 InstanceMatrix(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    return m;
}
// The offset turns with the instance before the position is added: unrotated at (10, 0, 0), an
// offset of (1, 2, 3) lands at (11, 2, 3). The offset's w plays no part.
Vector3 WorldPoint(const Instance* instance, const qel::Vector4* offset) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, InstanceMatrix(instance), Vector3(offset->x, offset->y, offset->z));
    return out;
}
qel::Quat WorldRotation(const Instance* instance, const qel::Quat* rotation) {
    qel::Quat own;
    qel::QuatFromEuler(own, instance->rotation);
    qel::Quat out = own;
    // The shape's rotation is combined with the instance's; null means the shape simply takes the
    // instance's.
    if (rotation != nullptr) qel::QuatMultiply(out, own, *rotation);
    return out;
}

// The collision data and the primitive record hung on the geometry, then
// the registration; a refused registration gives everything back.
Geometry* Finish(Geometry* geometry, Instance* owner, uint8_t code, uint8_t material, void* primitive, uint8_t flag,
                 int16_t bone) {
    auto* data = Make<ShapeCollisionData>();
    auto* record = static_cast<GeometryOwner*>(geometry->GetOwnerData());
    if (data == nullptr || record == nullptr) {
        // The primitive is not yet hung on the owner record, so ReleaseShape could not find it and
        // it is freed by hand. After a refused registration below, ReleaseShape reaches both data
        // and primitive through the record, and freeing them here too would be a double free.
        Free(primitive);
        Free(data);
        ReleaseShape(geometry);
        return nullptr;
    }
    data->shapeCode = code;
    data->material = material;
    data->primitive = static_cast<uint8_t*>(primitive);
    record->data = data;
    record->primitiveRecord = static_cast<const uint8_t*>(primitive);
    if (!INSTANCE_RegisterShape(geometry, data, owner, bone, flag)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: its shape table is full, a shape is refused\n", ObjectName(owner));
        ReleaseShape(geometry);
        return nullptr;
    }
    return geometry;
}

}  // namespace

// Returns a geometry that carries an owner record but has no form and is in no table yet. The
// caller has to give it a form and pass it to Finish, which either registers or releases it. The
// material and offset are not used.
Geometry* INSTANCE_CreateShapeGeometry(uint8_t, const qel::Vector4*, Instance* owner, int32_t collisionClass) {
    if (owner == nullptr) return nullptr;
    MultibodySystemImpl* world = PeekMultibodySystem();
    Geometry* geometry = world != nullptr ? world->CreateGeometry() : nullptr;
    if (geometry == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Object %s: no geometry left for a collision shape\n", ObjectName(owner));
        return nullptr;
    }
    auto* record = Make<GeometryOwner>();
    if (record == nullptr) {
        // No owner record is attached yet, so the geometry alone goes back.
        world->DestroyGeometry(geometry);
        return nullptr;
    }
    // Goes one step up: the record names the instance's own owner when there is one, otherwise the
    // instance itself.
    record->owner = owner->owner != nullptr ? owner->owner : owner;
    geometry->SetUserData(record);
    owner->shapeFlags &= ~kInstanceShapeOnRoot;
    geometry->SetCollisionClass(collisionClass);
    return geometry;
}

// Appends the shape to the instance's table, which is made on the first call. A refusal comes
// before the geometry or its data is changed and frees neither; that is left to the caller.
bool INSTANCE_RegisterShape(Geometry* geometry, ShapeCollisionData* data, Instance* owner, int16_t bone, uint8_t flag) {
    if (geometry == nullptr || data == nullptr || owner == nullptr) return false;
    if (owner->shapeTable == nullptr) owner->shapeTable = Make<InstanceShapeTable>();
    InstanceShapeTable* table = owner->shapeTable;
    if (table == nullptr || table->count >= kInstanceShapeTableEntries) return false;
    geometry->SetFlags(kShapeGeometryFlags);
    data->bits &= static_cast<uint8_t>(~kDataBitsCleared);
    // The bit follows the shape registered last: a shape on bone 0 sets it, and a later one on
    // another bone clears it again.
    if (bone == 0)
        owner->shapeFlags |= kInstanceShapeOnRoot;
    else
        owner->shapeFlags &= ~kInstanceShapeOnRoot;
    if (flag)
        data->flags |= 1u;
    else
        data->flags &= static_cast<uint8_t>(~1u);
    // The two arrays run in parallel, so entry i of both belongs to one shape.
    table->geometries[table->count] = geometry;
    table->materials[table->count] = data->material;
    ++table->count;
    return true;
}

// The rotation is ignored, as a sphere looks the same in each orientation. The world gets the
// exact radius and centre, while the record keeps the offset relative to the instance, floored to
// whole units.
Geometry* INSTANCE_CreateSphereShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                     const qel::Quat*, Instance* owner, uint8_t flag, int32_t collisionClass,
                                     uint8_t lastFlag, uint8_t groupValue, int16_t bone) {
    Geometry* geometry = INSTANCE_CreateShapeGeometry(material, offset, owner, collisionClass);
    if (geometry == nullptr) return nullptr;
    geometry->InitSphere(def->a, WorldPoint(owner, offset));
    auto* p = Make<ShapeSphereRecord>();
    if (p != nullptr) {
        p->flagWord = 0x100;
        p->group = groupValue;
        // Negated within a byte: material 5 is stored as 251, and 0 stays 0.
        p->negMaterial = static_cast<uint8_t>(-material);
        p->marker = 0xFF;
        p->radius = Floor16(def->a);
        p->offset[0] = Floor16(offset->x);
        p->offset[1] = Floor16(offset->y);
        p->offset[2] = Floor16(offset->z);
        // Squared before flooring, so it need not be the square of the stored radius: 2.5 gives a
        // radius of 2 and a square of 6.
        p->radiusSquared = static_cast<int32_t>(std::floor(def->a * def->a));
        p->lastFlag = lastFlag;
        p->bone = bone;
    }
    return Finish(geometry, owner, kCodeSphere, material, p, flag, bone);
}

Geometry* INSTANCE_CreateCapsuleShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                      const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                      uint8_t lastFlag, uint8_t groupValue, int16_t bone) {
    Geometry* geometry = INSTANCE_CreateShapeGeometry(material, offset, owner, collisionClass);
    if (geometry == nullptr) return nullptr;
    // Worked out once and used for both the geometry and the record. The record therefore holds
    // the world orientation at creation, next to an offset that is still relative to the instance.
    const qel::Quat orientation = WorldRotation(owner, rotation);
    geometry->InitCapsule(def->a, def->b, WorldPoint(owner, offset), orientation);
    auto* p = Make<ShapeCapsuleRecord>();
    if (p != nullptr) {
        p->offset[0] = offset->x;
        p->offset[1] = offset->y;
        p->offset[2] = offset->z;
        p->offset[3] = offset->w;
        p->orientation[0] = orientation.x;
        p->orientation[1] = orientation.y;
        p->orientation[2] = orientation.z;
        p->orientation[3] = orientation.w;
        p->flagWord = 0x100;
        p->group = groupValue;
        p->negMaterial = static_cast<uint8_t>(-material);
        p->marker = 0xFF;
        p->radius = Floor16(def->a);
        p->length = Floor16(def->b);
        p->lastFlag = lastFlag;
        p->bone = bone;
    }
    return Finish(geometry, owner, kCodeCapsule, material, p, flag, bone);
}

// Keeps half extents in the record but hands the world doubled ones: halves of 1, 2 and 3 make a
// box of 2 x 4 x 6.
Geometry* INSTANCE_CreateBoxShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                  const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                  uint8_t lastFlag, uint8_t groupValue, int16_t bone) {
    Geometry* geometry = INSTANCE_CreateShapeGeometry(material, offset, owner, collisionClass);
    if (geometry == nullptr) return nullptr;
    const qel::Quat orientation = WorldRotation(owner, rotation);
    // The world takes full edge lengths.
    geometry->InitBox(Vector3(2.0f * def->a, 2.0f * def->b, 2.0f * def->c), WorldPoint(owner, offset), orientation);
    auto* p = Make<ShapeBoxRecord>();
    if (p != nullptr) {
        p->halfExtents[0] = def->a;
        p->halfExtents[1] = def->b;
        p->halfExtents[2] = def->c;
        p->offset[0] = offset->x;
        p->offset[1] = offset->y;
        p->offset[2] = offset->z;
        p->offset[3] = offset->w;
        p->orientation[0] = orientation.x;
        p->orientation[1] = orientation.y;
        p->orientation[2] = orientation.z;
        p->orientation[3] = orientation.w;
        p->flagWord = 0x100;
        p->group = groupValue;
        p->negMaterial = static_cast<uint8_t>(-material);
        p->marker = 0xFF;
        p->lastFlag = lastFlag;
        p->bone = bone;
    }
    return Finish(geometry, owner, kCodeBox, material, p, flag, bone);
}

// Applies the scale once, here, so the creators work on final sizes: radius 2 at scale 1.5 arrives
// as 3, and its square as 9. An unknown kind returns null before a geometry is taken.
Geometry* INSTANCE_CreateCollisionShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                        const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                        uint8_t lastFlag, uint8_t groupValue, float scale, int16_t bone) {
    if (def == nullptr || owner == nullptr) return nullptr;
    // The offset's w is passed on unscaled; a null offset means the instance's origin.
    const qel::Vector4 at = offset != nullptr ? qel::Vector4(offset->x * scale, offset->y * scale, offset->z * scale,
                                                             offset->w)
                                              : qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // This copy and the scaled offset live only for the call, so a creator must copy what it keeps
    // and store no pointer to them.
    const ShapeDef scaled{def->kind, def->a * scale, def->b * scale, def->c * scale};
    switch (def->kind) {
    case 1:
        return INSTANCE_CreateSphereShape(material, &scaled, &at, rotation, owner, flag, collisionClass, lastFlag,
                                          groupValue, bone);
    case 2:
        return INSTANCE_CreateCapsuleShape(material, &scaled, &at, rotation, owner, flag, collisionClass, lastFlag,
                                           groupValue, bone);
    case 3:
        return INSTANCE_CreateBoxShape(material, &scaled, &at, rotation, owner, flag, collisionClass, lastFlag,
                                       groupValue, bone);
    default:
        return nullptr;
    }
}

// Can be called again without effect, because the table pointer is cleared at the end. A shape
// registered later starts a new table.
void INSTANCE_ReleaseShapeTable(Instance* instance) {
    if (instance == nullptr || instance->shapeTable == nullptr) return;
    InstanceShapeTable* table = instance->shapeTable;
    // Shapes go first, as the table holds the geometry pointers needed to release them.
    for (int32_t i = 0; i < table->count; ++i) ReleaseShape(table->geometries[i]);
    Free(table);
    instance->shapeTable = nullptr;
}
