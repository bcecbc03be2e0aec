// The static collision geometries of a placed instance: one per collision
// primitive of its model (spheres, boxes, capsules and shapes), class 3, made
// once when the instance is born and moved each frame with the skeleton
// segment each follows. The table belongs to the instance and goes with it.
#pragma once
#include <cstdint>

#include "physics/geometry.h"

struct Instance;
struct ObjectPrimitiveEntry;
namespace qel {
class Geom;
}

struct InstanceGeometryTable {
    static constexpr int32_t kCapacity = 80;
    Geometry* geometries[kCapacity] = {};
    uint8_t segments[kCapacity] = {};
    int32_t count = 0;
    // Per geometry: its owner record and the shape built for a shape primitive.
    GeometryOwner owners[kCapacity] = {};
    qel::Geom* shapes[kCapacity] = {};

    // False, keeping nothing, when the table is full.
    bool Add(Geometry* geometry, uint8_t segment);
};

inline constexpr int32_t kInstanceGeometryClass = 3;

// Makes the instance's table from the primitive list of model `modelIndex`
// (nothing when it has a table or the model no list). With onlyFlagged, only
// primitives with kObjectPrimitiveFlagged. Entries of unknown kind or whose
// record (or shape tree) lies outside the object's data are skipped; past 80
// geometries the rest are skipped with a line naming the instance; a world
// out of geometries ends the build.
void CreateInstanceGeometries(Instance* instance, int32_t modelIndex, bool onlyFlagged);
// Moves the table's spheres, boxes and capsules with the current (and last)
// matrices of their segments; nothing while the instance has flag 0x100.
void UpdateInstanceGeometries(InstanceGeometryTable* table, Instance* instance);
// The geometries the active instances' tables hold.
int32_t INSTANCE_CountGeometries();
// Gives every geometry back to the world and frees the table.
void INSTANCE_DestroyGeometries(Instance* instance);
