// An object's rigid body made from its model's collision primitives, and its
// removal with the instance. Least form: one body at the model's first box
// primitive; the geometries of the primitives come with the collision geometry.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Geometry;
struct Instance;
struct InstancePrimitive;

// The body parameter record (52 bytes of object data) the body set-up reads;
// the default, used when none is given, is all zero but its first word 1.
struct PhysicsBodyRecord {
    uint32_t contact;            // 0: contact coefficient word
    uint32_t friction;           // 4
    float linearDamping;         // 8
    float angularDamping;        // 12
    float vector[3];             // 16
    uint8_t vectorFlag;          // 28: bit 0
    uint8_t pad29[3];
    float setting;               // 32
    uint8_t flags;               // 36: kPhysicsBodyStartAsleep
    uint8_t pad37[15];
};
static_assert(sizeof(PhysicsBodyRecord) == 52);
inline constexpr uint8_t kPhysicsBodyStartAsleep = 0x2;

// Gives the instance a body at the first box primitive (kind 5) of model
// `modelIndex`: named "%s%02d" (object name, instance number; "NAME TOO LONG"
// from 128 characters), user data the instance, mass 1.0 (or `mass` when
// above 0) with the box's inertia, placed at the instance position offset by
// the box centre (kept as the instance's body offset), and one box geometry
// per box primitive whose flags have 0x100 (flags 6 unless the object's first
// flag word has 0x2000, collision class 1, a user block {instance, primitive}
// from the default allocator). `bodyParams` may be null (the default record);
// `frame`, when given, receives the identity rotation with the centre of mass
// as its translation. False, with no body, for a model without a box or when
// the world gives none.
bool INSTANCE_CreatePhysicsFromModel(Instance* instance, int32_t modelIndex, const void* bodyParams,
                                     qel::Matrix4* frame, float mass);
// One body for `instance` from the primitives of every part's current model
// (parts placed as the instance is; null entries skipped), each geometry
// owned by the part its primitive belongs to; the instance and every part
// then hold the body with its centre of mass as their body offset. False,
// with no body, when no part gives a primitive or the world gives none.
bool INSTANCE_CreateCompoundPhysics(Instance* instance, Instance* const* parts, int32_t count, const void* bodyParams);
// Destroys the instance's body with its geometries and their user blocks and
// clears its pointer (the instance model's destroy-physics hook): no body
// outlives its instance. A piece that holds its parent's body only clears
// its pointer.
void INSTANCE_DestroyPhysics(Instance* instance);
// Gives the body `mass`, its inertia scaled from its current mass (nothing
// for no body, a mass not above 0 or a massless body).
class Body;
void PHYSOBJ_ScaleBodyMass(Body* body, float mass);

inline constexpr int16_t kPrimitiveTakesPart = 0x100;
inline constexpr uint32_t kGeometryFlagsDefault = 6;
// First flag word of the object definition: its body geometries also meet the
// level's collision meshes (geometry flags kGeometryFlagsWithMesh).
inline constexpr uint32_t kObjectFlagMeshContacts = 0x2000;
inline constexpr uint32_t kGeometryFlagsWithMesh = 15;
inline constexpr int32_t kGeometryClassObject = 1;

// The collision primitive a body geometry of an object was made from, when
// its user block names one of its owner's primitives; null for any other
// geometry (whose collision data this layer does not know).
const InstancePrimitive* PHYSOBJ_GeometryPrimitive(const Geometry* geometry);

// A contact an object is told of (message 43): where, the impulse, force and
// torque to apply there (each when not zero; a zero point is the body's
// position), its kind (6 for a blast) and the piece hit.
inline constexpr int32_t kPhysObjContactBlast = 6;
struct PhysObjContact {
    qel::Vector3 point;
    qel::Vector3 impulse;
    qel::Vector3 force;
    qel::Vector3 torque;
    int32_t kind = 0;
    int32_t hitPiece = -1;
    Instance* other = nullptr;
};
// Message 43 on an object with a body: wakes it and applies the contact's
// impulse, force and torque (nothing without a body or a contact).
void PHYSOBJ_ApplyContactPush(Instance* instance, const PhysObjContact* push);
// Message 85's hide (instance flags 0x8200 and 0x200000 set, the body's
// geometries off) or show (flags cleared, geometry flags 15).
void PHYSOBJ_SetHidden(Instance* instance, bool hide);
