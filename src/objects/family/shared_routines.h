// Small services several object families share: the impulse of a contact
// between two bodies, the closest point on a piecewise curve and the
// rebuilding of a multi-piece obstacle's physics (mass properties from a
// matrix and the checked point-list registration live with their records).
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/model/path_curve.h"

class Body;
struct Instance;

struct ObjStateMessage;

// Families with a burn record and a reaction component pass every message
// on to both, in that order; null once one of them consumed it.
ObjStateMessage* PHYSOBJ_PassToBurnAndReaction(Instance* instance, ObjStateMessage* message);
// Message 51 with a reaction event (a negative value: any candidate).
void PHYSOBJ_PostReactionEvent(Instance* instance, uint32_t event, float value = -1.0f);
// The burn record's and the reaction component's 8-byte save parts (left
// zero without one), and their restore (each part only to what exists).
void PHYSOBJ_SaveBurnAndReaction(Instance* instance, uint8_t burn[8], uint8_t reaction[8]);
void PHYSOBJ_RestoreBurnAndReaction(Instance* instance, const uint8_t burn[8], const uint8_t reaction[8]);

// The instance's object name for diagnostics; "(unnamed)" without one.
const char* PHYSOBJ_ObjectName(const Instance* instance);

// A contact between two bodies: A may be null (the world).
struct PhysObjContactPair {
    qel::Vector3 point;
    qel::Vector3 normal;
    qel::Vector3 relativeVelocity;
    float restitution = 0.0f;
    const Body* bodyA = nullptr;
    const Body* bodyB = nullptr;
};
inline constexpr float kContactImpulseEpsilon = 1.1920929e-07f;

// (restitution + 1) x (relative velocity . normal) over the bodies' inverse
// masses and angular terms along the normal; 0 when they cannot move along it.
float PHYSOBJ_ContactImpulse(const PhysObjContactPair& contact);


// Query 225 of the families that ask it of their object's models: true when
// a marker of any of them has bit (word & 31) in its 16-bit mask (bits 16 to
// 31 never match).
bool PHYSOBJ_AnyMarkerHasBit(const Instance* instance, uintptr_t word);

// The pieces of a multi-piece obstacle (family 34) get their bodies again:
// each a body of its own at rest, attached (mode 1).
void OBSTACLE_RebuildPiecePhysics(Instance* instance);
