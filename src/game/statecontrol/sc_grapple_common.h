// What the grapple and rope files share: the answer forms, the player's
// grapple hold seen from an agent and the small vector steps. Internal to
// the grapple and rope files.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/statecontrol/sc_grapple_probes.h"

class Agent;
class Player;
struct GrappleContact;
struct PlayerObjectData;
struct SCCondition;

// Comparison 0 the negation, 1 the value; any other logs `message` (a
// format of the comparison; null: no message) and is false; then the negate
// bit.
bool GrappleYesNo(const SCCondition* item, bool value, const char* message);
// `result` with the negate bit applied.
bool GrappleNegated(const SCCondition* item, bool result);
GrappleHold GrappleHoldOf(const Agent* agent);
const PlayerObjectData* GrappleData(const Agent* agent);
// The part of a perpendicular to b, |a| sin(angle) long; a when b is zero.
qel::Vector3 GrappleRejection(const qel::Vector3& a, const qel::Vector3& b);
// A contact's normal as a three-vector.
qel::Vector3 GrappleNormalOf(const GrappleContact& contact);
qel::Vector3 GrapplePointOf(const GrappleContact& contact);

// The vector steps of the rope and grapple activities, inline so that every
// file of a unity batch sees the one definition. Results keep w at 0.
inline qel::Vector3 GrappleXyz(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }
inline qel::Vector3 GrappleFlat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, 0.0f); }
// v at unit length; zero when its length is too small (or not finite) to
// divide by soundly.
inline qel::Vector3 GrappleNormalised(const qel::Vector3& v) {
    if (!qel::Vector3CanNormalize(v)) return qel::Vector3();
    qel::Vector3 out;
    qel::Vector3GetNormalized(v, out);
    out.w = 0.0f;
    return out;
}
// v without its part along the unit (or zero) vector n.
inline qel::Vector3 GrappleInPlane(const qel::Vector3& v, const qel::Vector3& n) {
    return qel::Vector3DiffXYZ(v, qel::Vector3ScaledXYZ(n, qel::Vector3Dot(v, n)));
}
inline qel::Vector3 GrappleCross(const qel::Vector3& a, const qel::Vector3& b) {
    qel::Vector3 out;
    qel::Vector3Cross(out, a, b);
    out.w = 0.0f;
    return out;
}
