// What the grapple conditions share: the answer forms and the player's
// grapple hold seen from an agent. Internal to the grapple condition files.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/sc_grapple_probes.h"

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
// The owner's upper-body point: the translation of its second bone matrix
// (its position without bone matrices).
qel::Vector3 GrappleUpperBodyPoint(const Instance* owner);
// The part of a perpendicular to b, |a| sin(angle) long; a when b is zero.
qel::Vector3 GrappleRejection(const qel::Vector3& a, const qel::Vector3& b);
// A contact's normal as a three-vector.
qel::Vector3 GrappleNormalOf(const GrappleContact& contact);
qel::Vector3 GrapplePointOf(const GrappleContact& contact);

