// Pieces of the world's contact phase that other code calls directly: the
// joint exclusion of body pairs, the probe query of one geometry against its
// broad-phase partners and the debug drawing of contact points. The phase
// itself and the contact cache are operations of the world
// (MultibodySystemImpl::GenerateContacts, StoreContactCache ...).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/contact.h"

class Body;
class Geometry;
class MultibodySystemImpl;

// Room for the points of one moving geometry against one partner.
inline constexpr int32_t kSweepContactCapacity = 12;

// True when a joint between the two bodies (b null: between a and the world)
// does not allow contacts; two null bodies are always excluded.
bool BodiesExcludedByJoint(const Body* a, const Body* b);

// The geometry against each broad-phase partner that takes pair contacts, is
// not moving on its own, is not on a disabled body and passes the class-pair
// filter: narrow phase (partner, geometry), at most capacity points in all,
// with bodies and geometries filled (the partner first) and no velocity,
// warm start or material values. Returns the count.
int32_t CollideGeometryWithPartners(ContactPoint* contacts, int32_t capacity, MultibodySystemImpl& world,
                                    Geometry* geometry);

// Draws a contact's normal and two tangents through the installed drawer
// (none by default), accepted and dropped points in two colours.
inline constexpr uint32_t kContactColourAccepted = 0xFF00FF00u;
inline constexpr uint32_t kContactColourDropped = 0xFFFF0000u;
using ContactDrawFn = void (*)(const qel::Vector3& from, const qel::Vector3& to, uint32_t colour);
void SetContactDebugDrawer(ContactDrawFn drawer);
void DebugDrawContact(const ContactPoint& point, bool accepted);
