/*
 * Builds an instance's collision geometries from its model's primitive list, moves them with the
 * skeleton and gives them back to the geometry world. Creation checks the entries and their
 * records against the object's loaded data and keeps a pointer to each entry in the table's owner
 * records. The later move reaches the entry through the geometry's owner data and reads its record
 * again without a check, so the object's data must stay loaded as long as the table exists. The
 * table's arrays run in parallel: one index names a geometry, its segment, its owner record and
 * its shape.
 */
#include "instance/record/instance_geometries.h"

#include <cstdio>
#include <new>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "physics/geom.h"
#include "physics/multibody_system.h"
#include "physics/shape_node.h"

namespace {

constexpr uint32_t kInstanceFlagNoGeometryFollow = 0x100;
constexpr uint8_t kFlagsMaterial = 0x46;
constexpr uint8_t kFlagsMaterialBox = 0x42;
constexpr uint8_t kFlagsPlain = 6;

// The object's loaded data, where every record of its primitives must lie.
struct DataSpan {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    // The size is compared with what is left after the pointer, because at + bytes could wrap
    // round. With data from 1000 to 1100, a pointer at 1090 leaves 10 bytes, so a 12-byte record
    // is refused.
    bool Holds(const void* p, size_t bytes) const {
        const auto at = reinterpret_cast<uintptr_t>(p);
        return at >= begin && at <= end && end - at >= bytes;
    }
};

// Record offsets count from the arena base, not from the object's data, so the span test is what
// ties a record to its object. A size of 0 gives null, which lets the caller treat an unknown kind
// and a misplaced record alike.
const uint8_t* RecordOf(const DataSpan& span, const ObjectPrimitiveEntry& e, size_t bytes) {
    if (bytes == 0 || e.record.IsNull()) return nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(qel::ArenaBase() + e.record.Offset());
    return span.Holds(p, bytes) ? p : nullptr;
}

// The 0 for an unknown kind makes RecordOf return null. FlagsOf and MaterialOf count on that:
// their default case reads the record as a shape's.
size_t RecordSize(uint8_t kind) {
    switch (kind) {
    case kObjectPrimitiveSphere: return sizeof(ObjectSpherePrimitive);
    case kObjectPrimitiveBox: return sizeof(ObjectBoxRecord);
    case kObjectPrimitiveCapsule: return sizeof(ObjectCapsulePrimitive);
    case kObjectPrimitiveShape: return sizeof(ObjectShapePrimitive);
    default: return 0;
    }
}

// Whatever the transform leaves in w is overwritten, so the results match the w = 0 vectors that
// V3 makes.
qel::Vector3 Point(const qel::Matrix4& m, const qel::Vector3& p) {
    qel::Vector3 out;
    qel::Matrix4TransformPoint(out, m, p);
    out.w = 0.0f;
    return out;
}

// The matrix's rotation is the left operand and the record's own orientation the right. Quaternion
// products do not commute, so swapping them would turn the primitive differently.
qel::Quat Turned(const qel::Matrix4& m, const float (&q)[4]) {
    qel::Quat rotation, out;
    qel::QuatFromMatrix4(rotation, m);
    qel::QuatMultiply(out, rotation, qel::Quat(q[0], q[1], q[2], q[3]));
    return out;
}

qel::Vector3 V3(const float (&p)[4]) { return qel::Vector3(p[0], p[1], p[2], 0.0f); }

int16_t FlagsOf(uint8_t kind, const uint8_t* record) {
    switch (kind) {
    case kObjectPrimitiveSphere: return reinterpret_cast<const ObjectSpherePrimitive*>(record)->flags;
    case kObjectPrimitiveBox: return reinterpret_cast<const ObjectBoxRecord*>(record)->flags;
    case kObjectPrimitiveCapsule: return reinterpret_cast<const ObjectCapsulePrimitive*>(record)->flags;
    default: return reinterpret_cast<const ObjectShapePrimitive*>(record)->flags;
    }
}

uint8_t MaterialOf(uint8_t kind, const uint8_t* record) {
    switch (kind) {
    case kObjectPrimitiveSphere: return reinterpret_cast<const ObjectSpherePrimitive*>(record)->material;
    case kObjectPrimitiveBox: return reinterpret_cast<const ObjectBoxRecord*>(record)->material;
    case kObjectPrimitiveCapsule: return reinterpret_cast<const ObjectCapsulePrimitive*>(record)->material;
    default: return reinterpret_cast<const ObjectShapePrimitive*>(record)->material;
    }
}

// Fills the span as a side effect, and the caller needs it for the RecordOf checks. The whole
// entry array must fit in the span, so one entry too many refuses the list rather than shortening
// it. A non-null result has at least one entry.
const ObjectModelPrimitiveList* ListOf(const Instance* instance, int32_t modelIndex, DataSpan& span) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->object == nullptr || modelIndex < 0 || modelIndex >= def->modelCount) return nullptr;
    span.begin = reinterpret_cast<uintptr_t>(instance->object->objectData);
    span.end = span.begin + instance->object->dataSize;
    const ObjectModelHeader* model = def->models.Get()[modelIndex].Get();
    const ObjectModelPrimitiveList* list = ObjectModel_GetPrimitives(model);
    if (list == nullptr || list->count <= 0) return nullptr;
    const auto* entries = reinterpret_cast<const uint8_t*>(qel::ArenaBase() + list->entries.Offset());
    if (!span.Holds(entries, sizeof(ObjectPrimitiveEntry) * static_cast<size_t>(list->count))) return nullptr;
    return list;
}

// The segment's matrix in one of the instance's bone buffers; null without
// them or past the instance's bones.
const qel::Matrix4* SegmentMatrix(const Instance* instance, const qel::Matrix4* bones, uint8_t segment) {
    if (bones == nullptr || segment >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &bones[segment];
}

}  // namespace

// Stores only the geometry and its segment. CreateInstanceGeometries writes the owner record and
// shape at index count beforehand, and this call then moves count past them.
bool InstanceGeometryTable::Add(Geometry* geometry, uint8_t segment) {
    if (count >= kCapacity) return false;
    geometries[count] = geometry;
    segments[count] = segment;
    ++count;
    return true;
}

// The table is attached before it holds anything and stays attached even if every entry is
// skipped. A later call, also one with another onlyFlagged, then returns at once until
// INSTANCE_DestroyGeometries has run.
void CreateInstanceGeometries(Instance* instance, int32_t modelIndex, bool onlyFlagged) {
    if (instance == nullptr || instance->geometryTable != nullptr) return;
    DataSpan span;
    const ObjectModelPrimitiveList* list = ListOf(instance, modelIndex, span);
    if (list == nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceGeometryTable), qel::kMemTagMisc);
    auto* table = ::new (block) InstanceGeometryTable();
    instance->geometryTable = table;
    // The first placement uses the instance's rotation and position, not a segment's matrix.
    // UpdateInstanceGeometries later replaces it for spheres, boxes and capsules, while shapes
    // keep it.
    qel::Matrix4 placement;
    qel::Matrix4BuildRotationZYX(placement, instance->rotation);
    qel::Matrix4SetTranslation(placement, instance->position);
    MultibodySystemImpl& world = GetMultibodySystem();
    const ObjectPrimitiveEntry* entries = list->entries.Get();
    for (int32_t i = 0; i < list->count; ++i) {
        const ObjectPrimitiveEntry& e = entries[i];
        const uint8_t* record = RecordOf(span, e, RecordSize(e.kind));
        if (record == nullptr) continue;   // unknown kind, or a record outside the data
        if (onlyFlagged && !(FlagsOf(e.kind, record) & kObjectPrimitiveFlagged)) continue;
        const uint8_t material = MaterialOf(e.kind, record);
        // Only spheres are left out by this material; another kind that has it still gets a
        // geometry.
        if (e.kind == kObjectPrimitiveSphere && material == kObjectPrimitiveNoGeometry) continue;
        qel::Geom* shape = nullptr;
        // The shape tree is built before a geometry is asked for, so a tree that cannot be built
        // uses up no geometry. In return, both early exits below have to delete the shape, which
        // is null for the other kinds.
        if (e.kind == kObjectPrimitiveShape) {
            const auto& s = *reinterpret_cast<const ObjectShapePrimitive*>(record);
            const auto* root = reinterpret_cast<const ShapeNodeRecord*>(qel::ArenaBase() + s.shape.Offset());
            if (s.shape.IsNull() || (shape = BuildGeomFromShapeNode(root, instance->object->objectData,
                                                                    instance->object->dataSize)) == nullptr)
                continue;
        }
        // Testing for room before CreateGeometry means the Add at the end of the loop cannot fail
        // and strand a geometry. Only made geometries count: 100 entries of which 25 are skipped
        // fill 75 places and print nothing, while an 81st usable one ends the loop.
        if (table->count >= InstanceGeometryTable::kCapacity) {
            std::fprintf(stderr, "Instance %s%02u: more than %d collision geometries, the rest skipped\n",
                         instance->object->name != nullptr ? instance->object->name : "", instance->nameNumber,
                         InstanceGeometryTable::kCapacity);
            delete shape;
            break;
        }
        Geometry* g = world.CreateGeometry();
        // The geometries made so far stay in the table and remain in use.
        if (g == nullptr) {
            delete shape;
            break;
        }
        switch (e.kind) {
        case kObjectPrimitiveSphere: {
            const auto& r = *reinterpret_cast<const ObjectSpherePrimitive*>(record);
            g->InitSphere(static_cast<float>(r.radius), Point(placement, qel::Vector3(r.x, r.y, r.z, 0.0f)));
            break;
        }
        case kObjectPrimitiveBox: {
            const auto& r = *reinterpret_cast<const ObjectBoxRecord*>(record);
            g->InitBox(V3(r.edges), Point(placement, V3(r.position)), Turned(placement, r.orientation));
            break;
        }
        case kObjectPrimitiveCapsule: {
            const auto& r = *reinterpret_cast<const ObjectCapsulePrimitive*>(record);
            g->InitCapsule(static_cast<float>(r.radius), static_cast<float>(r.length), Point(placement, V3(r.position)),
                           Turned(placement, r.orientation));
            break;
        }
        default: {
            const auto& r = *reinterpret_cast<const ObjectShapePrimitive*>(record);
            g->InitShape(shape, Point(placement, V3(r.position)), Turned(placement, r.orientation));
            break;
        }
        }
        g->SetFriction(0.0f);
        g->SetContactCoefficient(1.0f);
        const int32_t at = table->count;
        // The geometry is given the address of this element, so the table must stay where it is
        // while its geometries live. UpdateInstanceGeometries casts the entry pointer back to
        // const and only reads through it.
        table->owners[at] = GeometryOwner{instance, const_cast<ObjectPrimitiveEntry*>(&e), 0, nullptr, nullptr};
        // The geometry was made from the kind's own record: segment hits read
        // its flag word (a shape's record has none where they look).
        if (e.kind != kObjectPrimitiveShape) table->owners[at].primitiveRecord = record;
        // The low byte goes first: a reserved value of 0x0302 gives 0x02, then 0x03.
        table->owners[at].primitiveFlags[0] = static_cast<uint8_t>(e.reserved & 0xFF);
        table->owners[at].primitiveFlags[1] = static_cast<uint8_t>(e.reserved >> 8);
        if (e.kind == kObjectPrimitiveBox)
            table->owners[at].primitiveSubId = reinterpret_cast<const ObjectBoxRecord*>(record)->subId;
        table->shapes[at] = shape;
        g->SetUserData(&table->owners[at]);
        g->SetCollisionClass(kInstanceGeometryClass);
        // A non-zero material adds bit 0x40 to the plain 6, which gives 0x46. A box with a
        // material also lacks bit 0x04, which gives 0x42.
        g->SetFlags(material == 0 ? kFlagsPlain : (e.kind == kObjectPrimitiveBox ? kFlagsMaterialBox : kFlagsMaterial));
        // This comes last because it advances count, the index that the owner record and shape
        // above were stored under.
        table->Add(g, e.segment);
    }
}

// Walks the active instances afresh on each call, so a table held by an instance outside that list
// is not counted.
int32_t INSTANCE_CountGeometries() {
    int32_t count = 0;
    for (const Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
        if (i->geometryTable != nullptr) count += i->geometryTable->count;
    return count;
}

void UpdateInstanceGeometries(InstanceGeometryTable* table, Instance* instance) {
    if (table == nullptr || instance == nullptr || (instance->flags & kInstanceFlagNoGeometryFollow)) return;
    for (int32_t i = 0; i < table->count; ++i) {
        Geometry* g = table->geometries[i];
        const auto* owner = static_cast<const GeometryOwner*>(g->GetOwnerData());
        const auto* entry = owner != nullptr ? static_cast<const ObjectPrimitiveEntry*>(owner->data) : nullptr;
        const qel::Matrix4* now = SegmentMatrix(instance, instance->boneMatrices, table->segments[i]);
        // Only the sphere case uses the last matrix. Without one, its path starts and ends at the
        // current point, so the sphere makes no sweep.
        const qel::Matrix4* before = SegmentMatrix(instance, instance->prevBoneMatrices, table->segments[i]);
        // A geometry whose segment has no current matrix stays where it was last put.
        if (entry == nullptr || now == nullptr) continue;
        const uint8_t* record = reinterpret_cast<const uint8_t*>(qel::ArenaBase() + entry->record.Offset());
        switch (g->GetType()) {
        case Geometry::kTypeSphere: {
            const auto& r = *reinterpret_cast<const ObjectSpherePrimitive*>(record);
            const qel::Vector3 local(r.x, r.y, r.z, 0.0f);
            // A sphere gets both ends of its movement: if its centre went from x = 10 to x = 12
            // with the segment, the path runs from 10 to 12. Boxes and capsules get just the new
            // placement.
            g->SetLocalPath(Point(before != nullptr ? *before : *now, local), Point(*now, local));
            break;
        }
        case Geometry::kTypeBox: {
            const auto& r = *reinterpret_cast<const ObjectBoxRecord*>(record);
            g->SetLocalPosition(Point(*now, V3(r.position)));
            g->SetLocalOrientation(Turned(*now, r.orientation));
            break;
        }
        case Geometry::kTypeCapsule: {
            const auto& r = *reinterpret_cast<const ObjectCapsulePrimitive*>(record);
            g->SetLocalPosition(Point(*now, V3(r.position)));
            g->SetLocalOrientation(Turned(*now, r.orientation));
            break;
        }
        default:
            break;   // shapes stay where they were made
        }
    }
}

void INSTANCE_DestroyGeometries(Instance* instance) {
    if (instance == nullptr || instance->geometryTable == nullptr) return;
    InstanceGeometryTable* table = instance->geometryTable;
    // Detached first, so that nothing reached from the calls below finds a half-emptied table
    // through the instance.
    instance->geometryTable = nullptr;
    MultibodySystemImpl* world = PeekMultibodySystem();
    for (int32_t i = 0; i < table->count; ++i) {
        // Geometries of a world already gone went with it.
        if (world != nullptr && world->OwnsGeometry(table->geometries[i])) world->DestroyGeometry(table->geometries[i]);
        // The built shapes belong to the table, not to the world, so they are deleted even when
        // the world is gone. For other kinds the pointer is null and the delete does nothing.
        delete table->shapes[i];
    }
    // The table was constructed in place in a block from the default allocator, so it needs an
    // explicit destructor call and that allocator's Free instead of delete.
    table->~InstanceGeometryTable();
    qel::GetDefaultAllocator()->Free(table);
}
