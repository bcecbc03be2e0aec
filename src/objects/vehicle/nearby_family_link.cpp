/*
 * Finds the neighbours a cart can couple to and records the coupling on both sides. A box query in
 * the multibody system yields geometries, each geometry leads through its owner data to an
 * instance, and an instance that passes the filters is linked in both directions. The cart's own
 * linkJoint must be set before the call, as the search returns at once without it.
 */
#include "objects/vehicle/nearby_family_link.h"

#include <algorithm>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/vehicle/spline_vehicle.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

void SPLINEVEHICLE_LinkTo(Instance* from, Instance* to) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(from);
    if (data != nullptr) data->linkedTo.Set(to);
}

void LinkNearbyFamilyObjects(const FamilyLinkRange& range, Instance* instance, SplineVehicleData* data) {
    if (instance == nullptr || data == nullptr || data->linkJoint == nullptr) return;
    // Radii of 100 and 300 give h = 300, so the box is 600 wide on each axis.
    const float h = std::max(range.radii[0], range.radii[1]);
    const qel::Vector3 reach(h, h, h);
    uintptr_t found[kFamilyLinkMaxGeometries];
    const int32_t count = GetMultibodySystem().QueryBox(instance->position - reach, instance->position + reach, found,
                                                        kFamilyLinkMaxGeometries);
    const bool pulled = range.kind == kSplinePulledCart;
    for (int32_t g = 0; g < count; ++g) {
        const auto* geometry = reinterpret_cast<const Geometry*>(found[g]);
        if (geometry == nullptr || geometry->GetBody() == nullptr) continue;
        const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
        Instance* other = owner != nullptr ? owner->owner : nullptr;
        if (other == nullptr || other->serial == 0 || other == instance) continue;
        if (other->attachment.parentInstance != nullptr) continue;
        if (!INSTANCE_HasFamily(other, kFamilySplineVehicle)) continue;
        SplineVehicleData* theirs = SPLINEVEHICLE_GetData(other);
        const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(other);
        if (theirs == nullptr || theirs->linkJoint == nullptr || record == nullptr) continue;
        // Both must be pulled carts or neither: two different kinds still couple as long as
        // neither is the pulled one.
        if ((record->kind == kSplinePulledCart) != pulled) continue;
        if (!(data->linkFlags & kSplineLinkNoOutgoing)) SPLINEVEHICLE_LinkTo(instance, other);
        if (!(theirs->linkFlags & kSplineLinkNoOutgoing)) SPLINEVEHICLE_LinkTo(other, instance);
    }
}
