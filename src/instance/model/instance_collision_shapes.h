// Short-lived collision shapes an instance carries on one of its bones (blade
// sweeps, shield volumes, the hit volumes of a thrown object): spheres,
// capsules and boxes built as world geometries, tagged with the owner,
// collision-data and primitive records the collision callbacks read, and
// listed in the instance's shape table. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"

class Geometry;
struct Instance;

// A shape definition as resource data gives it: kind 1 sphere (radius a),
// 2 capsule (radius a, length b), 3 box (half-extents a, b, c).
struct ShapeDef {
    int32_t kind;
    float a;
    float b;
    float c;
};
static_assert(sizeof(ShapeDef) == 16);

// The collision-data record a shape's owner record carries (its `data`).
struct ShapeCollisionData {
    uint8_t flags;       // bit 0: the caller's flag
    uint8_t bits;        // bits 0x02, 0x08 and 0x40 cleared at registration
    uint8_t shapeCode;   // sphere 1, box 5, capsule 10
    uint8_t material;
    qel::Ref32<uint8_t> primitive;   // the primitive record
};
static_assert(sizeof(ShapeCollisionData) == 8);

// The primitive records, laid out as the collision callbacks read them;
// whole numbers are truncated toward minus infinity.
struct ShapeSphereRecord {
    uint16_t flagWord;      // 0: 0x100
    uint8_t group;          // 2
    uint8_t negMaterial;    // 3
    uint8_t marker;         // 4: 0xFF
    uint8_t pad5;
    int16_t radius;         // 6
    int16_t offset[3];      // 8
    uint16_t pad14;
    int32_t radiusSquared;  // 16
    uint8_t zero20[6];      // 20..25
    uint8_t lastFlag;       // 26
    uint8_t zero27;
    int16_t bone;           // 28
    uint8_t zero30;
    uint8_t pad31;
    uint8_t zero32;
    uint8_t pad33[3];
};
static_assert(sizeof(ShapeSphereRecord) == 36);
static_assert(offsetof(ShapeSphereRecord, radius) == 6 && offsetof(ShapeSphereRecord, offset) == 8 &&
              offsetof(ShapeSphereRecord, radiusSquared) == 16 && offsetof(ShapeSphereRecord, lastFlag) == 26 &&
              offsetof(ShapeSphereRecord, bone) == 28 && offsetof(ShapeSphereRecord, zero32) == 32);
struct ShapeCapsuleRecord {
    float offset[4];        // 0
    float orientation[4];   // 16: in the world
    uint16_t flagWord;      // 32: 0x100
    uint8_t group;          // 34
    uint8_t negMaterial;    // 35
    uint8_t marker;         // 36: 0xFF
    uint8_t pad37;
    int16_t radius;         // 38
    int16_t length;         // 40
    uint8_t zero42[6];      // 42..47
    uint8_t lastFlag;       // 48
    uint8_t zero49;
    int16_t bone;           // 50
    uint8_t zero52;
    uint8_t pad53;
    uint8_t zero54;
    uint8_t pad55[9];
};
static_assert(sizeof(ShapeCapsuleRecord) == 64);
static_assert(offsetof(ShapeCapsuleRecord, flagWord) == 32 && offsetof(ShapeCapsuleRecord, radius) == 38 &&
              offsetof(ShapeCapsuleRecord, lastFlag) == 48 && offsetof(ShapeCapsuleRecord, bone) == 50);
struct ShapeBoxRecord {
    float halfExtents[4];   // 0: the fourth word 0
    float offset[4];        // 16
    float orientation[4];   // 32
    uint16_t flagWord;      // 48: 0x100
    uint8_t group;          // 50
    uint8_t negMaterial;    // 51
    uint8_t marker;         // 52: 0xFF
    uint8_t pad53;
    uint8_t zero54[6];      // 54..59
    uint8_t lastFlag;       // 60
    uint8_t zero61;
    int16_t bone;           // 62
    uint8_t zero64;
    uint8_t pad65;
    uint8_t zero66;
    uint8_t pad67[13];
};
static_assert(sizeof(ShapeBoxRecord) == 80);
static_assert(offsetof(ShapeBoxRecord, flagWord) == 48 && offsetof(ShapeBoxRecord, lastFlag) == 60 &&
              offsetof(ShapeBoxRecord, bone) == 62);

// The instance's shape table (Instance::shapeTable), made on first use.
inline constexpr int32_t kInstanceShapeTableEntries = 80;
struct InstanceShapeTable {
    Geometry* geometries[kInstanceShapeTableEntries] = {};
    uint8_t materials[kInstanceShapeTableEntries] = {};
    int32_t count = 0;
};
// Bit 0 of Instance::shapeFlags: the last shape registered hangs on bone 0.
inline constexpr uint32_t kInstanceShapeOnRoot = 0x1;

// Builds the shape `def` names (offset and sizes times `scale`) on the
// instance at `bone`: null for no definition, a kind other than 1-3, no
// geometry left in the world, or a full shape table (the geometry then goes
// back to the world, with a diagnostic naming the object).
Geometry* INSTANCE_CreateCollisionShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                        const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                        uint8_t lastFlag, uint8_t groupValue, float scale, int16_t bone);
// The three builders (sizes already scaled).
Geometry* INSTANCE_CreateSphereShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                     const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                     uint8_t lastFlag, uint8_t groupValue, int16_t bone);
Geometry* INSTANCE_CreateCapsuleShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                      const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                      uint8_t lastFlag, uint8_t groupValue, int16_t bone);
Geometry* INSTANCE_CreateBoxShape(uint8_t material, const ShapeDef* def, const qel::Vector4* offset,
                                  const qel::Quat* rotation, Instance* owner, uint8_t flag, int32_t collisionClass,
                                  uint8_t lastFlag, uint8_t groupValue, int16_t bone);
// A world geometry with the owner record, class `collisionClass`; bit 0 of
// the owner's shape flags cleared. Null (with a note naming the object) when
// the world has none left.
Geometry* INSTANCE_CreateShapeGeometry(uint8_t material, const qel::Vector4* offset, Instance* owner,
                                       int32_t collisionClass);
// Flags 0x46, the data's byte 1 cleared of 0x4A, the root bit from `bone`,
// the data's bit 0 from `flag`; the geometry and its material appended to the
// shape table. False (nothing appended) when the table is full.
bool INSTANCE_RegisterShape(Geometry* geometry, ShapeCollisionData* data, Instance* owner, int16_t bone, uint8_t flag);
// Gives every geometry of the instance's shape table back to the world with
// its records, then the table (the instance's release).
void INSTANCE_ReleaseShapeTable(Instance* instance);
