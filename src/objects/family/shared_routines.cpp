/*
 * Computes contact impulses, rebuilds piece bodies, searches model markers, and treats an
 * instance's burn record and reaction component as a pair. Messages reach the burn record first
 * and the reaction component only if the burn record let them through. Saving asks both for eight
 * bytes with query 23, and restoring hands those bytes back to each as a message. Nothing is kept
 * here between calls; the lasting data hangs off the instance.
 */
#include "objects/family/shared_routines.h"

#include <cmath>
#include <cstring>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_message.h"
#include "objects/pieced/articulated_object.h"
#include "objects/family/burn_state.h"
#include "objects/pieced/piece_set.h"
#include "objects/family/reaction_component.h"
#include "physics/body.h"

using qel::Vector3;

namespace {

// n . ((I^-1 (r x n)) x r) of one body, its inverse inertia turned into world axes.
float AngularTerm(const Body& body, const Vector3& point, const Vector3& normal) {
    Vector3 r = point - body.GetPosition();
    r.w = 0.0f;
    Vector3 rn;
    qel::Vector3Cross(rn, r, normal);
    // The inverse inertia is held in body axes, so the world-space r x n is turned into them,
    // multiplied there and turned back below. Skipping either turn would give a wrong term for a
    // rotated body.
    const Vector3 local = body.WorldToLocalVector(rn);
    const qel::Matrix4& inv = body.GetInverseInertia();
    const Vector3 turned(inv.m[0][0] * local.x + inv.m[1][0] * local.y + inv.m[2][0] * local.z,
                         inv.m[0][1] * local.x + inv.m[1][1] * local.y + inv.m[2][1] * local.z,
                         inv.m[0][2] * local.x + inv.m[1][2] * local.y + inv.m[2][2] * local.z, 0.0f);
    Vector3 across;
    qel::Vector3Cross(across, body.LocalToWorldVector(turned), r);
    return qel::Vector3Dot(normal, across);
}

}  // namespace

const char* PHYSOBJ_ObjectName(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(unnamed)";
}

float PHYSOBJ_ContactImpulse(const PhysObjContactPair& contact) {
    // Body B is required. A null A adds nothing to the denominator, which makes it act as an
    // immovable partner.
    if (contact.bodyB == nullptr) return 0.0f;
    float denominator = contact.bodyB->GetInverseMass() + AngularTerm(*contact.bodyB, contact.point, contact.normal);
    if (contact.bodyA != nullptr)
        denominator += contact.bodyA->GetInverseMass() + AngularTerm(*contact.bodyA, contact.point, contact.normal);
    // The negated comparison also catches a NaN denominator, which a plain less-than test would
    // let through to the division.
    if (!(std::fabs(denominator) >= kContactImpulseEpsilon)) return 0.0f;
    // With restitution 0.5, a velocity of -2 along the normal, inverse masses of 1 and 1 and no
    // angular terms, this gives 1.5 * -2 / 2 = -1.5. The sign follows the velocity along the
    // normal.
    return (contact.restitution + 1.0f) * qel::Vector3Dot(contact.relativeVelocity, contact.normal) / denominator;
}

void OBSTACLE_RebuildPiecePhysics(Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyArticulated)) return;
    ArticulatedObject* data = ARTIC_Data(instance);
    const ArticulatedObjectRecord* record = ARTIC_Record(instance);
    if (data == nullptr || record == nullptr) return;
    // Pieces generated at run time take precedence over those listed in the object's record.
    const PieceRecords pieces = data->generated != nullptr ? PieceRecords{data->generated, data->generatedCount}
                                                           : PIECES_Records(instance, record->pieces, record->pieceCount);
    PIECES_MakeBodies(instance, data->pieceSet, Vector3(), false, pieces, kPieceAttached);
}

bool PHYSOBJ_AnyMarkerHasBit(const Instance* instance, uintptr_t word) {
    // The word wraps at 32, so 33 asks for bit 1 just as 1 does.
    const uint32_t bit = 1u << (word & 31);
    const ObjectDefinition* def = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    if (def == nullptr || instance->modelState == nullptr) return false;
    for (int32_t m = 0; m < def->modelCount; ++m)
        for (int32_t p = 0; p < instance->modelState[m].primitiveCount; ++p) {
            const InstancePrimitive& e = instance->modelState[m].primitives[p];
            // Primitives of other kinds are skipped before their data is read as a marker record;
            // the copy below works for data at any alignment.
            if (e.type != kPrimitiveMarker || e.data == nullptr) continue;
            ObjectMarkerRecord marker;
            std::memcpy(&marker, e.data, sizeof marker);
            if (marker.secondId & bit) return true;
        }
    return false;
}

ObjStateMessage* PHYSOBJ_PassToBurnAndReaction(Instance* instance, ObjStateMessage* message) {
    // The handler's answer replaces the message, so a null from the burn record also skips the
    // reaction step.
    if (message != nullptr && instance->burnRecord != nullptr) message = BURN_HandleMessage(instance, message);
    if (message != nullptr && instance->reaction != nullptr)
        message = REACTION_HandleMessage(instance->reaction, instance, message);
    return message;
}

void PHYSOBJ_PostReactionEvent(Instance* instance, uint32_t event, float value) {
    // The payload lives on this stack frame, so its address is good only until this function
    // returns.
    ReactionEventMessage e{event, 0, 0, value};
    INSTANCE_PostMessage(instance, 51, reinterpret_cast<uintptr_t>(&e));
}

void PHYSOBJ_SaveBurnAndReaction(Instance* instance, uint8_t burn[8], uint8_t reaction[8]) {
    // Without a record, or when the query answers null, the caller's bytes keep what they held. A
    // caller that wants zeros must clear both buffers first.
    if (instance->burnRecord != nullptr)
        if (const auto* b = reinterpret_cast<const uint8_t*>(BURN_Query(instance, 23))) std::memcpy(burn, b, 8);
    if (instance->reaction != nullptr)
        if (const auto* r = reinterpret_cast<const uint8_t*>(REACTION_Query(instance->reaction, instance, 23)))
            std::memcpy(reaction, r, 8);
}

void PHYSOBJ_RestoreBurnAndReaction(Instance* instance, const uint8_t burn[8], const uint8_t reaction[8]) {
    static_assert(sizeof(BurnSaveRecord) == 8 && sizeof(ReactionSaveRecord) == 8);
    if (instance->burnRecord != nullptr) {
        // The burn record takes its bytes wrapped in a size-and-pointer block, while the reaction
        // component below takes the address of the record itself. The two payload forms cannot be
        // swapped.
        InstanceScriptData part{8, burn};
        ObjStateMessage m{kBurnMessageRestore, reinterpret_cast<uintptr_t>(&part)};
        BURN_HandleMessage(instance, &m);
    }
    if (instance->reaction != nullptr) {
        ReactionSaveRecord part;
        // The raw bytes carry no alignment promise, so they are copied into a real record before
        // its address is passed on.
        std::memcpy(&part, reaction, sizeof part);
        ObjStateMessage m{35, reinterpret_cast<uintptr_t>(&part)};
        REACTION_HandleMessage(instance->reaction, instance, &m);
    }
}
