/*
 * Builds an instance's rigid body from the box primitives of one of its models, and takes it down
 * again. The first box gives the centre of mass and the inertia; the body is then posed from the
 * instance, and each box that takes part becomes a geometry around that centre. Body and instance
 * point at each other through the user data and rigidBody. Each geometry has an allocated owner
 * record, which must be freed before the world destroys the body.
 */
#include "objects/object_physics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/instance.h"
#include "instance/instance_attach.h"
#include "instance/instance_birth.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"

namespace {

const ObjectBoxRecord* FirstBox(const Instance* instance, int32_t modelIndex) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->modelState == nullptr || modelIndex < 0 || modelIndex >= def->modelCount)
        return nullptr;
    const InstanceModelState& record = instance->modelState[modelIndex];
    for (int32_t p = 0; p < record.primitiveCount; ++p) {
        const InstancePrimitive& e = record.primitives[p];
        // The takes-part flag is not asked for here, so the box that sets the mass may itself get
        // no geometry.
        if (e.type == kPrimitiveBox && e.data != nullptr) return reinterpret_cast<const ObjectBoxRecord*>(e.data);
    }
    return nullptr;
}

bool Finite(float v) { return std::isfinite(v); }

// One box geometry per box primitive that takes part, placed relative to the
// centre of mass.
void AddBoxGeometries(Instance* instance, Body* body, int32_t modelIndex, const qel::Vector3& centre) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->modelState == nullptr || modelIndex < 0 || modelIndex >= def->modelCount) return;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const uint32_t flags = block != nullptr && (block->flags & 0x2000) ? 0 : kGeometryFlagsDefault;
    const InstanceModelState& record = instance->modelState[modelIndex];
    for (int32_t p = 0; p < record.primitiveCount; ++p) {
        const InstancePrimitive& e = record.primitives[p];
        if (e.type != kPrimitiveBox || e.data == nullptr) continue;
        const auto* box = reinterpret_cast<const ObjectBoxRecord*>(e.data);
        if (!(box->flags & kPrimitiveTakesPart)) continue;
        Geometry* g = GetMultibodySystem().CreateGeometry();
        // Running out of geometries ends the loop quietly: the body keeps those already added and
        // its creation still succeeds.
        if (g == nullptr) return;
        // With the centre at x 2, a box at x 5 sits at x 3 in the body's frame, and the first box
        // normally at 0.
        const qel::Vector3 at(box->position[0] - centre.x, box->position[1] - centre.y, box->position[2] - centre.z);
        g->InitBox(qel::Vector3(box->edges[0], box->edges[1], box->edges[2]), at);  // in the body's frame
        g->SetFlags(static_cast<uint8_t>(flags));
        // Its user block: the game's one geometry owner record.
        void* owner = qel::GetDefaultAllocator()->Alloc(sizeof(GeometryOwner), qel::kMemTagMisc);
        // INSTANCE_DestroyPhysics frees this block through the same default allocator. The box is
        // only pointed at, so the model's record has to outlive the geometry.
        g->SetUserData(::new (owner) GeometryOwner{instance, const_cast<ObjectBoxRecord*>(box), 0, nullptr});
        body->AddGeometry(g);
        g->SetCollisionClass(kGeometryClassObject);
    }
}

}  // namespace

bool INSTANCE_CreatePhysicsFromModel(Instance* instance, int32_t modelIndex, const void* bodyParams, qel::Matrix4* frame,
                                     float mass) {
    if (instance == nullptr) return false;
    const ObjectBoxRecord* box = FirstBox(instance, modelIndex);
    // Without a box rigidBody stays as it was, whereas a failed CreateBody below clears it.
    if (box == nullptr) return false;
    Body* body = GetMultibodySystem().CreateBody();
    if (body == nullptr) {
        instance->rigidBody = nullptr;
        return false;
    }
    body->SetUserData(instance);
    const char* objectName = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "";
    if (std::strlen(objectName) >= 128) {
        body->SetName("NAME TOO LONG");
    } else {
        char name[160];
        // Names are at most 127 characters here, so the number always fits the buffer; "crate"
        // with number 3 becomes "crate03".
        std::snprintf(name, sizeof name, "%s%02u", objectName, instance->nameNumber);
        body->SetName(name);
    }
    // A solid box of the record's edges; data that gives no usable box takes
    // the bad-mass substitute of SetMassProperties.
    const float m = mass > 0.0f ? mass : 1.0f;
    const float x = box->edges[0], y = box->edges[1], z = box->edges[2];
    MassProperties properties;
    properties.mass = m;
    properties.inertia = qel::Matrix4{};
    // For mass 12 and edges 1, 2 and 3 the diagonal is 13, 10 and 5.
    properties.inertia.m[0][0] = m * (y * y + z * z) / 12.0f;
    properties.inertia.m[1][1] = m * (x * x + z * z) / 12.0f;
    properties.inertia.m[2][2] = m * (x * x + y * y) / 12.0f;
    qel::Vector3 centre(box->position[0], box->position[1], box->position[2], 0.0f);
    if (!Finite(centre.x) || !Finite(centre.y) || !Finite(centre.z)) centre = qel::Vector3();
    if (frame != nullptr) {
        qel::Matrix4SetIdentity(*frame);
        qel::Matrix4SetTranslation(*frame, centre);
    }
    qel::Matrix4 turn;
    qel::Matrix4BuildRotationZYX(turn, instance->rotation);
    qel::Quat orientation;
    qel::QuatFromMatrix4(orientation, turn);
    body->SetOrientation(orientation);
    // The orientation must be set first, because it turns the centre into world space. Unturned at
    // (5, 0, 0) with the centre at (0, 0, 2), the body goes to (5, 0, 2).
    body->SetPosition(instance->position + body->LocalToWorldVector(centre));
    body->SetMassProperties(properties);
    const auto* params = static_cast<const PhysicsBodyRecord*>(bodyParams);
    if (params != nullptr) {
        body->SetLinearDamping(params->linearDamping);
        body->SetAngularDamping(params->angularDamping);
        if (params->flags & kPhysicsBodyStartAsleep) body->Sleep();
    }
    AddBoxGeometries(instance, body, modelIndex, centre);
    // Keeps the step from the instance's origin to the body's centre of mass, in the model's
    // frame.
    instance->bodyOffset = centre;
    instance->rigidBody = body;
    return true;
}

void INSTANCE_DestroyPhysics(Instance* instance) {
    if (instance == nullptr || instance->rigidBody == nullptr) return;
    auto* body = static_cast<Body*>(instance->rigidBody);
    // Cleared before the checks below, so the instance lets go of the body on every path, even
    // when its world is gone.
    instance->rigidBody = nullptr;
    // A body of a world already gone went with that world.
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || !world->IsLiveBody(body)) return;
    // The owner records have to be freed while the body still lists its geometries. This relies on
    // each geometry's user data coming from the default allocator, as AddBoxGeometries provides.
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        qel::GetDefaultAllocator()->Free(g->userData);
        g->userData = nullptr;
    }
    world->DestroyBody(body);
}

