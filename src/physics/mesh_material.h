// The material record of a collision mesh, named by its owner record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "physics/collision_mesh.h"

// What a mesh's owner names through its flag bytes: the three collision flag
// bytes the filters read, then the surface's material type (the ground a
// vehicle's wheels report: their tracks and the tuning entry they blend to). A
// fifth flag byte follows for the contact filters.
struct CollisionMeshMaterial {
    uint8_t flags[3];
    uint8_t type;
};
static_assert(sizeof(CollisionMeshMaterial) == 4 && offsetof(CollisionMeshMaterial, type) == 3);

// The mesh's material record, or null when its owner names no flag bytes.
inline const CollisionMeshMaterial* CollisionMesh_Material(const CollisionMesh* mesh) {
    if (mesh == nullptr || mesh->owner.IsNull()) return nullptr;
    const auto* owner = static_cast<const CollisionMeshOwner*>(mesh->owner.Get());
    return owner->flagBytes.IsNull() ? nullptr
                                     : reinterpret_cast<const CollisionMeshMaterial*>(owner->flagBytes.Get());
}
