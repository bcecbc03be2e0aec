// Coupling a cart to the neighbouring carts around it: every cart of the
// same family and matching kind within reach that has a coupling joint of its
// own is linked to it, and it to them, unless a side's link flags forbid it.
// Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct SplineVehicleData;

// The reach of the search: the larger of the two radii is the half size of
// the box around the instance; the kind byte must match the neighbours'
// (pulled carts, kind 2, only couple to pulled carts).
struct FamilyLinkRange {
    float radii[2] = {0.0f, 0.0f};
    uint8_t kind = 0;
};

// Bits of SplineVehicleData::linkFlags: either keeps the cart from linking
// itself to a neighbour (neighbours may still link to it).
inline constexpr uint8_t kSplineLinkNoOutgoing = 0x3;
// The most geometries one search looks at.
inline constexpr int32_t kFamilyLinkMaxGeometries = 20;

void LinkNearbyFamilyObjects(const FamilyLinkRange& range, Instance* instance, SplineVehicleData* data);

// The link itself: `from` records `to` as the neighbour it is coupled to.
void SPLINEVEHICLE_LinkTo(Instance* from, Instance* to);
