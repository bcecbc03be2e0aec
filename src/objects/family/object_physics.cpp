/*
 * Builds rigid bodies from the collision primitives of object models, and frees, pushes, hides and
 * reweighs them. Both creation functions go through BuildBody, which reads primitives into parts,
 * sums their mass about a common centre, then makes geometries placed around that centre. The
 * body's origin is therefore the centre of mass, and instance->bodyOffset keeps its distance from
 * the model's origin. A mesh shape belongs first to its part and then to the geometry's user
 * block, which INSTANCE_DestroyPhysics must free before the world destroys the body.
 */
#include "objects/family/object_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/shape_node.h"

namespace {

using qel::Vector3;

// Mass per cubic unit of every collision primitive: a 100-unit cube weighs
// 1000. Families that know their mass pass it and the sum only shapes the
// inertia.
constexpr float kPrimitiveDensity = 0.001f;
constexpr float kPi = 3.14159265f;
// Used together with the fallback inertia when ValidMass rejects the summed solid, so the body
// still gets a positive mass.
constexpr float kFallbackMass = 666.0f;
constexpr float kFallbackInertia = 66600000.0f;

// One collision primitive of the model as the body set-up reads it: its
// solid, where it sits in the model's frame, and what its geometry is made of.
struct BodyPart {
    Instance* owner = nullptr;   // whose primitive it is: the geometry's owner
    const InstancePrimitive* primitive = nullptr;
    // A part with this false still adds its mass and inertia to the body but gets no geometry.
    bool takesPart = false;
    float mass = 0.0f;
    Vector3 centre;
    qel::Quat orientation = qel::kQuatIdentity;
    qel::Matrix4 inertia;      // about its own centre, in its own axes
    Vector3 edges;             // box (and a mesh's bounding box)
    float radius = 0.0f;       // sphere, capsule
    float length = 0.0f;       // capsule
    // BodyPart has no destructor, so copying a part into the vector only copies this pointer.
    // Whoever holds the parts must hand the shape over or delete it.
    qel::Geom* shape = nullptr;   // mesh: owned by the geometry's user block once made
};

// A geometry's user block: the game's owner record first (its reserved word
// marks the block as this layer's), then the shape a mesh primitive built
// (freed with the block).
constexpr int32_t kPhysObjGeometryBlockTag = 0x50484F42;
// The owner must stay the first member: AddGeometries stores its address as the user data, and
// FreeGeometryBlock casts that same address back to the whole block.
struct PhysObjGeometryBlock {
    GeometryOwner owner;
    qel::Geom* shape = nullptr;
};

bool Finite(float v) { return std::isfinite(v); }
// Ignores w, which the callers don't use.
bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Never returns null, so callers can measure and print the name without a check.
const char* ObjectName(const Instance* instance) {
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "";
}

void Skipped(const Instance* instance, int32_t index, uint8_t kind, const char* why) {
    std::fprintf(stderr, "Object %s: collision primitive %d (kind %u) skipped: %s\n", ObjectName(instance), index,
                 static_cast<unsigned>(kind), why);
}

// Solid box about its own centre, with full edge lengths rather than half ones. Mass 12 and edges
// (1, 2, 3) give a diagonal of 13, 10 and 5.
void BoxInertia(qel::Matrix4& out, float m, const Vector3& e) {
    out = qel::Matrix4{};
    out.m[0][0] = m * (e.y * e.y + e.z * e.z) / 12.0f;
    out.m[1][1] = m * (e.x * e.x + e.z * e.z) / 12.0f;
    out.m[2][2] = m * (e.x * e.x + e.y * e.y) / 12.0f;
}

// The world box of a shape, by its support points along the six axes.
void ShapeBounds(const qel::Geom& shape, Vector3& min, Vector3& max) {
    Vector3 p;
    shape.SupportPointWorld(p, Vector3(1.0f, 0.0f, 0.0f, 0.0f)); max.x = p.x;
    shape.SupportPointWorld(p, Vector3(0.0f, 1.0f, 0.0f, 0.0f)); max.y = p.y;
    shape.SupportPointWorld(p, Vector3(0.0f, 0.0f, 1.0f, 0.0f)); max.z = p.z;
    shape.SupportPointWorld(p, Vector3(-1.0f, 0.0f, 0.0f, 0.0f)); min.x = p.x;
    shape.SupportPointWorld(p, Vector3(0.0f, -1.0f, 0.0f, 0.0f)); min.y = p.y;
    shape.SupportPointWorld(p, Vector3(0.0f, 0.0f, -1.0f, 0.0f)); min.z = p.z;
}

// Reads one primitive of the model's list. False for entries that make no
// body part: markers quietly, bad records with a diagnostic.
bool ReadPart(const Instance* instance, int32_t index, const InstancePrimitive& e, BodyPart& part) {
    // Points into the instance's own primitive list. The geometry's owner record keeps the same
    // pointer after the parts are gone, and PHYSOBJ_GeometryPrimitive looks it up there.
    part.primitive = &e;
    if (e.type == kPrimitiveMarker) return false;
    // Other kinds are turned away here, so the switch's default case below can only be a mesh.
    if (e.type != kPrimitiveSphere && e.type != kPrimitiveBox && e.type != kPrimitiveCapsule &&
        e.type != kPrimitiveMesh) {
        Skipped(instance, index, e.type, "unknown kind");
        return false;
    }
    if (e.data == nullptr) {
        Skipped(instance, index, e.type, "no record");
        return false;
    }
    switch (e.type) {
    case kPrimitiveSphere: {
        const auto& r = *reinterpret_cast<const ObjectBoneSphereRecord*>(e.data);
        // Compares the high byte of the 16-bit flag word, so flags of 0x0512 would be tested as 5.
        // A match is skipped without a diagnostic.
        if (static_cast<uint8_t>(static_cast<uint16_t>(r.flags) >> 8) == kObjectBoneSphereNoBody) return false;
        part.takesPart = (r.flags & kPrimitiveTakesPart) != 0;
        part.radius = static_cast<float>(r.radius);
        part.centre = Vector3(r.centre[0], r.centre[1], r.centre[2], 0.0f);
        // Density times sphere volume: radius 10 weighs about 4.19.
        part.mass = kPrimitiveDensity * (4.0f / 3.0f) * kPi * part.radius * part.radius * part.radius;
        MassProperties m;
        m.InitSphere(part.mass, part.radius);
        part.inertia = m.inertia;
        break;
    }
    case kPrimitiveBox: {
        const auto& r = *reinterpret_cast<const ObjectBoxRecord*>(e.data);
        part.takesPart = (r.flags & kPrimitiveTakesPart) != 0;
        part.edges = Vector3(r.edges[0], r.edges[1], r.edges[2], 0.0f);
        part.centre = Vector3(r.position[0], r.position[1], r.position[2], 0.0f);
        part.orientation = qel::Quat(r.orientation[0], r.orientation[1], r.orientation[2], r.orientation[3]);
        // Zero edges pass. Such a flat box weighs nothing, and if the whole body ends up without
        // mass the fallback in BuildBody takes over.
        if (!Finite(part.edges) || part.edges.x < 0.0f || part.edges.y < 0.0f || part.edges.z < 0.0f) {
            Skipped(instance, index, e.type, "bad edges");
            return false;
        }
        part.mass = kPrimitiveDensity * part.edges.x * part.edges.y * part.edges.z;
        BoxInertia(part.inertia, part.mass, part.edges);
        break;
    }
    case kPrimitiveCapsule: {
        const auto& r = *reinterpret_cast<const ObjectBoneCapsuleRecord*>(e.data);
        part.takesPart = (r.flags & kPrimitiveTakesPart) != 0;
        part.radius = static_cast<float>(r.radius);
        part.length = static_cast<float>(r.length);
        part.centre = Vector3(r.centre[0], r.centre[1], r.centre[2], 0.0f);
        const Vector3 axis(r.axis[0], r.axis[1], r.axis[2], 0.0f);
        if (!Finite(axis)) {
            Skipped(instance, index, e.type, "bad axis");
            return false;
        }
        // The capsule's own axis is z; a zero axis keeps it.
        qel::QuatFromTwoVectors(part.orientation, Vector3(0.0f, 0.0f, 1.0f, 0.0f), axis);
        // The length is that of the cylinder alone; the two end caps add one sphere. Radius 10 and
        // length 30 give 0.001 x pi x 100 x 43.3, about 13.6.
        part.mass = kPrimitiveDensity * kPi * part.radius * part.radius * (part.length + (4.0f / 3.0f) * part.radius);
        MassProperties m;
        m.InitCapsule(part.mass, part.radius, part.length);
        part.inertia = m.inertia;
        break;
    }
    default: {
        const auto& r = *reinterpret_cast<const ObjectBoneMeshRecord*>(e.data);
        part.takesPart = (r.flags & kPrimitiveTakesPart) != 0;
        const ObjectTrackerEntry* object = instance->object;
        const auto* root = reinterpret_cast<const ShapeNodeRecord*>(r.root.Get());
        // The order matters: object is tested for null before its data block and size are passed
        // on.
        if (r.root.IsNull() || object == nullptr ||
            (part.shape = BuildGeomFromShapeNode(root, object->objectData, object->dataSize)) == nullptr) {
            Skipped(instance, index, e.type, "no usable shape");
            return false;
        }
        // The solid of a mesh is its bounding box.
        Vector3 min, max;
        ShapeBounds(*part.shape, min, max);
        part.edges = Vector3(max.x - min.x, max.y - min.y, max.z - min.z, 0.0f);
        // The midpoint of the bounds: a mesh from -10 to 30 along x has an edge of 40 and a centre
        // at 10. The orientation stays identity because the bounds are taken along the model's
        // axes.
        part.centre = (min + max) * 0.5f;
        part.centre.w = 0.0f;
        part.mass = kPrimitiveDensity * part.edges.x * part.edges.y * part.edges.z;
        BoxInertia(part.inertia, part.mass, part.edges);
        break;
    }
    }
    // One check for all four kinds, made after the mass is known so that a bad dimension which
    // spoils the mass is caught as well.
    if (!Finite(part.centre) || !Finite(part.mass) || !Finite(part.orientation.x) || !Finite(part.orientation.y) ||
        !Finite(part.orientation.z) || !Finite(part.orientation.w)) {
        Skipped(instance, index, e.type, "non-finite record");
        // A rejected part never reaches the vector, so FreeParts wouldn't see this shape. For the
        // other kinds the pointer is null and the delete does nothing.
        delete part.shape;
        part.shape = nullptr;
        return false;
    }
    return true;
}

// Adds a part's inertia, turned into the model's axes, about the point `about`
// (parallel-axis rule).
void AddInertia(qel::Matrix4& sum, const BodyPart& part, const Vector3& about) {
    // Normalises a copy, because the quaternion read from a record need not have unit length.
    qel::Quat q = part.orientation;
    qel::QuatNormalize(q);
    qel::Matrix4 turn;
    qel::Matrix4FromQuat(turn, q);   // row vectors: the model axes are turn's columns
    const Vector3 d = part.centre - about;
    const float dd = qel::Vector3Dot(d, d);
    const float dv[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Rotates the part's inertia into the model's axes: the transpose of turn, times the
            // inertia, times turn.
            float v = 0.0f;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) v += turn.m[i][a] * part.inertia.m[i][j] * turn.m[j][b];
            // The shift term grows with the distance from each axis. A part of mass 2 lying 3
            // units away along x adds nothing about x and 2 x 9 = 18 about y and z.
            sum.m[a][b] += v + part.mass * ((a == b ? dd : 0.0f) - dv[a] * dv[b]);
        }
}

// Only the mass and the three diagonal entries are tested. Zero, negative, infinite and NaN values
// all fail.
bool ValidMass(const MassProperties& m) {
    return Finite(m.mass) && m.mass > 0.0f && Finite(m.inertia.m[0][0]) && m.inertia.m[0][0] > 0.0f &&
           Finite(m.inertia.m[1][1]) && m.inertia.m[1][1] > 0.0f && Finite(m.inertia.m[2][2]) &&
           m.inertia.m[2][2] > 0.0f;
}

// The summed solid of the parts about their common centre of mass.
MassProperties SumParts(const std::vector<BodyPart>& parts) {
    MassProperties sum;
    Vector3 weighted;
    for (const BodyPart& p : parts) {
        // Every part counts here, whether it takes part in collisions or not.
        sum.mass += p.mass;
        weighted = weighted + p.centre * p.mass;
    }
    // The centre has to be final before the inertia pass, which measures from it. Mass 1 at x = 0
    // and mass 3 at x = 40 balance at x = 30. Without any mass the centre is the model's origin.
    const Vector3 centre = sum.mass > 0.0f ? weighted * (1.0f / sum.mass) : Vector3();
    sum.centre = qel::Vector4(centre.x, centre.y, centre.z, 0.0f);
    sum.inertia = qel::Matrix4{};
    // AddInertia accumulates into this matrix, so the diagonal has to start from zero.
    for (int a = 0; a < 3; ++a) sum.inertia.m[a][a] = 0.0f;
    for (const BodyPart& p : parts) AddInertia(sum.inertia, p, Vector3(centre.x, centre.y, centre.z, 0.0f));
    return sum;
}

void FreeParts(std::vector<BodyPart>& parts) {
    // Deletes only the shapes no geometry took over, since AddGeometries sets the pointer to null
    // on handover.
    for (BodyPart& p : parts) delete p.shape;
    parts.clear();
}

void InitGeometry(Geometry* g, const BodyPart& part, const Vector3& at) {
    switch (part.primitive->type) {
    case kPrimitiveSphere: g->InitSphere(part.radius, at); break;
    case kPrimitiveBox: g->InitBox(part.edges, at, part.orientation); break;
    case kPrimitiveCapsule: g->InitCapsule(part.radius, part.length, at, part.orientation); break;
    // The mesh is given no rotation because its shape already lies in the model's axes.
    default: g->InitShape(part.shape, at, qel::kQuatIdentity); break;
    }
}

// One geometry per part that takes part, placed relative to the centre of
// mass; the user block takes over a mesh's shape.
void AddGeometries(Instance* instance, Body* body, std::vector<BodyPart>& parts, const Vector3& centre,
                   const PhysicsBodyRecord& params) {
    // Read from the instance that owns the body, not from each part's source, so all geometries of
    // a compound share the same flags.
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const uint32_t flags =
        block != nullptr && (block->flags & kObjectFlagMeshContacts) ? kGeometryFlagsWithMesh : kGeometryFlagsDefault;
    for (BodyPart& part : parts) {
        // A mesh skipped here keeps its shape in the part, and FreeParts deletes it.
        if (!part.takesPart) continue;
        Geometry* g = GetMultibodySystem().CreateGeometry();
        // Geometries made so far stay on the body. The remaining shapes are still held by their
        // parts and are freed by the caller.
        if (g == nullptr) return;
        // A mesh shape sits in the model's frame: its geometry at the body's
        // origin offset, not at its box centre.
        const Vector3 at = part.shape != nullptr ? Vector3() - centre : part.centre - centre;
        InitGeometry(g, part, at);
        g->SetFlags(static_cast<uint8_t>(flags));
        g->SetFriction(static_cast<float>(params.friction));
        g->SetContactCoefficient(static_cast<float>(params.contact));
        // The block comes from the default allocator because FreeGeometryBlock returns it there.
        void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(PhysObjGeometryBlock), qel::kMemTagMisc);
        auto* user = ::new (memory) PhysObjGeometryBlock{
            // The owner is the source instance, so a hit on a compound body can be traced to the
            // piece that supplied the primitive.
            GeometryOwner{part.owner != nullptr ? part.owner : instance, const_cast<InstancePrimitive*>(part.primitive),
                          kPhysObjGeometryBlockTag, nullptr},
            part.shape};
        // Ownership has moved to the block. Without this, FreeParts would delete a shape the
        // geometry still uses.
        part.shape = nullptr;
        // Made from a sphere, box or capsule primitive's own record: segment
        // hits and the collision classes read its flag word and material.
        if (const InstancePrimitive* p = part.primitive) {
            if (p->data != nullptr && (p->type == kPrimitiveSphere || p->type == kPrimitiveBox || p->type == kPrimitiveCapsule))
                user->owner.primitiveRecord = p->data;
            user->owner.primitiveFlags[0] = p->collisionClass;
            user->owner.primitiveFlags[1] = p->collisionMask;
            user->owner.primitiveSubId = GetPrimitiveSubId(p);
        }
        g->SetUserData(&user->owner);
        body->AddGeometry(g);
        g->SetCollisionClass(kGeometryClassObject);
    }
}

// Another geometry's block is only an owner record: only this layer's carry a shape.
void FreeGeometryBlock(Geometry* g) {
    // The pointer is cleared at the end, so a second call for the same geometry does nothing.
    if (g->userData == nullptr) return;
    auto* owner = static_cast<GeometryOwner*>(g->userData);
    // The tag has to be checked before the cast, since only a tagged block has a shape field
    // behind its owner record.
    if (owner->reserved == kPhysObjGeometryBlockTag) {
        auto* user = static_cast<PhysObjGeometryBlock*>(g->userData);
        // Cleared first so the geometry doesn't keep a pointer to the deleted shape until its body
        // is destroyed.
        g->shape = nullptr;
        delete user->shape;
    }
    // Tagged or not, the block goes back to the default allocator, so user data on any geometry of
    // these bodies has to come from there.
    qel::GetDefaultAllocator()->Free(g->userData);
    g->userData = nullptr;
}

}  // namespace

namespace {

// One body for `instance` from the primitives of each source's model.
bool BuildBody(Instance* instance, const Instance* const* sources, int32_t sourceCount, const void* bodyParams,
               qel::Matrix4* frame, float mass) {
    // Centres are used as read, with no transform per source, so the models of all sources have to
    // share one frame.
    std::vector<BodyPart> parts;
    for (int32_t s = 0; s < sourceCount; ++s) {
        const Instance* source = sources[s];
        const ObjectDefinition* def = source != nullptr ? INSTANCE_GetDefinition(source) : nullptr;
        const int32_t modelIndex = source != nullptr ? source->modelIndex : -1;
        // An unusable source is passed over rather than failing the build; the others can still
        // make a body.
        if (def == nullptr || source->modelState == nullptr || modelIndex < 0 || modelIndex >= def->modelCount) continue;
        const InstanceModelState& list = source->modelState[modelIndex];
        for (int32_t p = 0; p < list.primitiveCount; ++p) {
            BodyPart part;
            part.owner = const_cast<Instance*>(source);
            if (ReadPart(source, p, list.primitives[p], part)) parts.push_back(part);
        }
    }
    // Nothing to collide or weigh, so no body is made and instance->rigidBody is left as it was.
    // Parts that were rejected have already released their shapes.
    if (parts.empty()) return false;
    Body* body = GetMultibodySystem().CreateBody();
    if (body == nullptr) {
        FreeParts(parts);
        instance->rigidBody = nullptr;
        return false;
    }
    body->SetUserData(instance);
    const char* objectName = ObjectName(instance);
    // The limit keeps the text within the buffer: 127 characters, up to 10 digits and the
    // terminator need 138 of the 160 bytes. An object "crate" with number 7 is named "crate07".
    if (std::strlen(objectName) >= 128) {
        body->SetName("NAME TOO LONG");
    } else {
        char name[160];
        std::snprintf(name, sizeof name, "%s%02u", objectName, instance->nameNumber);
        body->SetName(name);
    }
    MassProperties properties = SumParts(parts);
    if (mass > 0.0f && properties.mass > 0.0f) {
        // Inertia is proportional to mass, so one factor serves both: parts weighing 8 with a
        // given mass of 2 are scaled by 0.25. The centre doesn't move.
        const float scale = mass / properties.mass;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) properties.inertia.m[a][b] *= scale;
        properties.mass = mass;
    }
    // Taken before the fallback, which replaces mass and inertia but leaves the body at the
    // computed centre.
    const Vector3 centre(properties.centre.x, properties.centre.y, properties.centre.z, 0.0f);
    if (!ValidMass(properties)) {
        properties.mass = kFallbackMass;
        properties.inertia = qel::Matrix4{};
        for (int a = 0; a < 3; ++a) properties.inertia.m[a][a] = kFallbackInertia;
    }
    // Gives the caller the body's frame within the model: no rotation, moved to the centre of
    // mass.
    if (frame != nullptr) {
        qel::Matrix4SetIdentity(*frame);
        qel::Matrix4SetTranslation(*frame, centre);
    }
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationZYX(turn, instance->rotation);
    qel::Quat orientation;
    qel::QuatFromMatrix4(orientation, turn);
    body->SetOrientation(orientation);
    // The orientation must be set first, because LocalToWorldVector turns the centre by it. An
    // unrotated instance at (100, 0, 0) with its centre at (0, 0, 50) gets a body at (100, 0, 50).
    body->SetPosition(instance->position + body->LocalToWorldVector(centre));
    body->SetMassProperties(properties);
    PhysicsBodyRecord params{};
    // Holds only when no record is passed; the copy below overwrites every field. bodyParams must
    // point to at least a whole PhysicsBodyRecord.
    params.contact = 1;
    if (bodyParams != nullptr) std::memcpy(&params, bodyParams, sizeof params);
    body->SetLinearDamping(params.linearDamping);
    body->SetAngularDamping(params.angularDamping);
    if (params.flags & kPhysicsBodyStartAsleep) body->Sleep();
    // Has to run before FreeParts, which deletes whatever shapes are still held by the parts.
    AddGeometries(instance, body, parts, centre, params);
    FreeParts(parts);
    // Stored in the model's axes, so it must be turned by the body's orientation before it is used
    // in the world.
    instance->bodyOffset = centre;
    instance->rigidBody = body;
    return true;
}
}  // namespace

bool INSTANCE_CreatePhysicsFromModel(Instance* instance, int32_t modelIndex, const void* bodyParams, qel::Matrix4* frame,
                                     float mass) {
    if (instance == nullptr) return false;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->modelState == nullptr || modelIndex < 0 || modelIndex >= def->modelCount)
        return false;
    const uint8_t kept = instance->modelIndex;
    // BuildBody picks the model from the instance's modelIndex, so the requested one is put there
    // for the call and the old one restored whether or not a body was made.
    instance->modelIndex = static_cast<uint8_t>(modelIndex);
    const Instance* sources[1] = {instance};
    const bool made = BuildBody(instance, sources, 1, bodyParams, frame, mass);
    instance->modelIndex = kept;
    return made;
}

// The weight comes from the primitives alone, since no mass is passed. `instance` itself
// contributes primitives only if it is listed among the parts.
bool INSTANCE_CreateCompoundPhysics(Instance* instance, Instance* const* parts, int32_t count, const void* bodyParams) {
    if (instance == nullptr || parts == nullptr || count <= 0) return false;
    if (!BuildBody(instance, parts, count, bodyParams, nullptr, 0.0f)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (parts[i] == nullptr) continue;
        // All parts point to one body. On destruction, a part whose parent still holds that body
        // just drops its pointer, so the body is destroyed once.
        parts[i]->rigidBody = instance->rigidBody;
        parts[i]->bodyOffset = instance->bodyOffset;
    }
    return true;
}

void INSTANCE_DestroyPhysics(Instance* instance) {
    if (instance == nullptr || instance->rigidBody == nullptr) return;
    auto* body = static_cast<Body*>(instance->rigidBody);
    // Cleared before the checks, so every return below leaves the instance without a body.
    instance->rigidBody = nullptr;
    // A piece holding its object's body (an intact pieced object) only lets
    // go of it: the object owns it.
    if (instance->parent != nullptr && instance->parent->rigidBody == body) return;
    // A body of a world already gone went with that world.
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || !world->IsLiveBody(body)) return;
    // The blocks must go before the body, because its geometry list is the way to reach them.
    // Freeing a block leaves the geometry itself intact, so nextInBody is still readable.
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) FreeGeometryBlock(g);
    world->DestroyBody(body);
}


// Returns the primitive only if it still lies in one of its owner's lists, and null otherwise. The
// geometry's user data must begin with a GeometryOwner.
const InstancePrimitive* PHYSOBJ_GeometryPrimitive(const Geometry* geometry) {
    if (geometry == nullptr || geometry->userData == nullptr) return nullptr;
    const auto* owner = static_cast<const GeometryOwner*>(geometry->userData);
    const Instance* instance = owner->owner;
    const ObjectDefinition* def = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    if (def == nullptr || instance->modelState == nullptr) return nullptr;
    const auto* wanted = static_cast<const InstancePrimitive*>(owner->data);
    // All models are searched, since a body can be built from a model other than the instance's
    // current one.
    for (int32_t m = 0; m < def->modelCount; ++m) {
        const InstanceModelState& list = instance->modelState[m];
        // Compared as addresses: a pointer into another block is never read.
        const auto at = reinterpret_cast<uintptr_t>(wanted);
        const auto first = reinterpret_cast<uintptr_t>(list.primitives);
        // A negative count is treated as an empty list. The remainder test then accepts only the
        // start of an entry: if entries were 32 bytes, offset 64 would pass and 40 would not.
        const auto end = first + sizeof(InstancePrimitive) * static_cast<size_t>(std::max(list.primitiveCount, 0));
        if (at >= first && at < end && (at - first) % sizeof(InstancePrimitive) == 0) return wanted;
    }
    return nullptr;
}

namespace {
bool NonZero(const Vector3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }
}  // namespace

void PHYSOBJ_ApplyContactPush(Instance* instance, const PhysObjContact* push) {
    Body* body = instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
    if (push == nullptr || body == nullptr) return;
    // Woken first so that a sleeping body responds to what follows.
    body->Wake();
    // A zero point means "not given" and falls back to the body's position. That is the centre of
    // mass, so the push moves the body without spinning it.
    const Vector3 point = NonZero(push->point) ? push->point : body->GetPosition();
    // Impulse, force and torque are independent; any combination can be applied in one call.
    if (NonZero(push->impulse)) body->ApplyImpulseAtPoint(push->impulse, point);
    if (NonZero(push->force)) body->AddForceAtPoint(push->force, point);
    if (NonZero(push->torque)) body->AddTorque(push->torque);
}

void PHYSOBJ_SetHidden(Instance* instance, bool hide) {
    if (instance == nullptr) return;
    constexpr uint32_t kHiddenFirst = 0x8200;
    constexpr uint32_t kHiddenSecond = 0x200000;
    constexpr uint32_t kGeometryShown = 15;
    if (hide) {
        instance->flags2 |= kHiddenSecond;
        instance->flags |= kHiddenFirst;
    } else {
        instance->flags2 &= ~kHiddenSecond;
        instance->flags &= ~kHiddenFirst;
    }
    // Hiding clears the geometry flags, and showing writes 15 whatever they were before, so a
    // launched object's 31 comes back as 15. An instance without a body only has its own flags
    // changed.
    if (auto* body = static_cast<Body*>(instance->rigidBody))
        for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFlags(hide ? 0 : kGeometryShown);
}

void PHYSOBJ_ScaleBodyMass(Body* body, float mass) {
    // Written as negated comparisons so that NaN is refused along with zero and negative masses.
    // The body's own mass is the divisor below.
    if (body == nullptr || !(mass > 0.0f) || !(body->GetMass() > 0.0f)) return;
    MassProperties properties;
    properties.mass = mass;
    properties.inertia = body->inertia;
    // Going from mass 10 to 25 multiplies the inertia by 2.5, which keeps the distribution of the
    // mass.
    const float scale = mass / body->GetMass();
    for (auto& row : properties.inertia.m)
        for (float& e : row) e *= scale;
    // The loop scaled all sixteen entries, so the corner that isn't part of the inertia is set
    // back to 1.
    properties.inertia.m[3][3] = 1.0f;
    body->SetMassProperties(properties);
}
