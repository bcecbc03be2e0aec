// The model records of an object definition: the model header and the tables
// that follow it (bones, strands, markup, segments, collision primitives,
// joint markers, blend matrices, render data, texture frames, target points,
// vertex data and spring entries).
// object_definition.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/objects/object_motion_data.h"

// ---- Models -----------------------------------------------------------------

inline constexpr uint32_t kObjectModelVersion = 0x4C20453;
inline constexpr uint32_t kObjectModelFlagNoSecondList = 0x800;

// The first words of a model record: what the object loader checks and marks.
// The render backend's model data follows.
struct ObjectModelHeader {
    uint32_t version;            // kObjectModelVersion
    uint32_t flags;
    int32_t segmentCount;
    int32_t animCount;           // animations the object's remap lists index
};
static_assert(sizeof(ObjectModelHeader) == 16);

// ---- Model bones: collision primitives and markers --------------------------
// A model whose header has kObjectModelFlagBones is followed, at byte 16, by
// its bone table: per bone the collision primitives and markers the instance
// model builds its per-model records from. Records are fixed width; meshes
// are 16-byte records whose first word is the mesh's tree root.

inline constexpr uint32_t kObjectModelFlagBones = 0x1000;
inline constexpr uint8_t kObjectBoneNoPrimitives = 0x08;
inline constexpr uint32_t kObjectSphereSize = 36;
inline constexpr uint32_t kObjectBoxSize = 80;
inline constexpr uint32_t kObjectCapsuleSize = 64;
inline constexpr uint32_t kObjectMeshSize = 16;
// Each collision primitive record (not markers) ends with its 16-bit
// sub-identifier and two spare bytes: the number hit volumes pay as damage.
inline constexpr uint32_t kObjectSphereSubIdOffset = kObjectSphereSize - 4;
inline constexpr uint32_t kObjectBoxSubIdOffset = kObjectBoxSize - 4;
inline constexpr uint32_t kObjectCapsuleSubIdOffset = kObjectCapsuleSize - 4;
inline constexpr uint32_t kObjectMeshSubIdOffset = kObjectMeshSize - 4;

struct ObjectModelBone {
    uint8_t flags;               // kObjectBoneNoPrimitives
    uint8_t sphereCount;
    uint8_t boxCount;
    uint8_t markerCount;
    uint8_t capsuleCount;
    uint8_t meshCount;
    uint16_t pad;
    qel::Ref32<uint8_t> spheres;     // [sphereCount] x kObjectSphereSize
    qel::Ref32<uint8_t> boxes;       // [boxCount] x kObjectBoxSize
    qel::Ref32<uint8_t> markers;     // [markerCount] ObjectMarkerRecord
    qel::Ref32<uint8_t> capsules;    // [capsuleCount] x kObjectCapsuleSize
    qel::Ref32<uint8_t> meshes;      // [meshCount] x kObjectMeshSize
};
static_assert(sizeof(ObjectModelBone) == 28);
static_assert(offsetof(ObjectModelBone, spheres) == 8);

// A box collision primitive (kind 5): full edge lengths, centre and
// orientation quaternion {x, y, z, w} in the bone's frame.
struct ObjectBoxRecord {
    float edges[4];              // 0
    float position[4];           // 16
    float orientation[4];        // 32
    int16_t flags;               // 48
    uint8_t material;            // 50
    uint8_t bytes51[25];         // 51: material factors and engagement bytes
    uint16_t subId;              // 76: kObjectBoxSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoxRecord) == kObjectBoxSize);
static_assert(offsetof(ObjectBoxRecord, flags) == 48);
static_assert(offsetof(ObjectBoxRecord, material) == 50);
static_assert(offsetof(ObjectBoxRecord, subId) == kObjectBoxSubIdOffset);

// A sphere collision primitive (kind 1) of a bone: whole units in the bone's
// frame. The flags' high byte is the sphere's kind; kind 2 spheres make no
// body part. Byte 24 is the signed percentage a radial blast pushes it by.
struct ObjectBoneSphereRecord {
    int16_t flags;               // 0: 0x100 takes part in a body
    uint16_t pad2;
    uint16_t pad4;
    uint16_t radius;             // 6
    int16_t centre[3];           // 8
    uint8_t bytes14[10];
    int8_t blastPercent;         // 24
    uint8_t bytes25[7];
    uint16_t subId;              // 32: kObjectSphereSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneSphereRecord) == kObjectSphereSize);
static_assert(offsetof(ObjectBoneSphereRecord, radius) == 6);
static_assert(offsetof(ObjectBoneSphereRecord, centre) == 8);
static_assert(offsetof(ObjectBoneSphereRecord, blastPercent) == 24);
static_assert(offsetof(ObjectBoneSphereRecord, subId) == kObjectSphereSubIdOffset);
inline constexpr uint8_t kObjectBoneSphereNoBody = 2;
// The box's signed blast percentage (ObjectBoxRecord byte 58).
inline constexpr uint32_t kObjectBoxBlastPercentOffset = 58;
// Each primitive's buoyancy percentage and, in the byte after it, its flow
// percentage: what a water volume floats and carries it by.
inline constexpr uint32_t kObjectBoxBuoyancyOffset = 59;
inline constexpr uint32_t kObjectSphereBuoyancyOffset = 25;
inline constexpr uint32_t kObjectCapsuleBuoyancyOffset = 47;

// A capsule collision primitive (kind 10) of a bone: centre and unit axis in
// the bone's frame, the radius and the length of its middle part. Byte 46 is
// its signed blast percentage.
struct ObjectBoneCapsuleRecord {
    float centre[4];             // 0
    float axis[4];               // 16
    int16_t flags;               // 32: 0x100 takes part in a body
    uint8_t kind;                // 34
    uint8_t pad35;
    uint16_t pad36;
    uint16_t radius;             // 38
    uint16_t length;             // 40
    uint8_t bytes42[4];
    int8_t blastPercent;         // 46
    uint8_t bytes47[13];
    uint16_t subId;              // 60: kObjectCapsuleSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneCapsuleRecord) == kObjectCapsuleSize);
static_assert(offsetof(ObjectBoneCapsuleRecord, flags) == 32);
static_assert(offsetof(ObjectBoneCapsuleRecord, radius) == 38);
static_assert(offsetof(ObjectBoneCapsuleRecord, blastPercent) == 46);
static_assert(offsetof(ObjectBoneCapsuleRecord, subId) == kObjectCapsuleSubIdOffset);

struct ShapeNodeRecord;
// A mesh collision primitive (kind 13) of a bone: the root of its convex
// shape-node tree, which must lie inside the object's data.
struct ObjectBoneMeshRecord {
    qel::Ref32<ShapeNodeRecord> root;   // 0
    int16_t flags;               // 4: 0x100 takes part in a body
    uint8_t material;            // 6
    uint8_t pad7;
    uint32_t spare;              // 8
    uint16_t subId;              // 12: kObjectMeshSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneMeshRecord) == kObjectMeshSize);
static_assert(offsetof(ObjectBoneMeshRecord, flags) == 4);
static_assert(offsetof(ObjectBoneMeshRecord, subId) == kObjectMeshSubIdOffset);

struct ObjectModelBoneTable {
    uint32_t boneCount;
    qel::Ref32<ObjectModelBone> bones;   // [boneCount]
};
static_assert(sizeof(ObjectModelBoneTable) == 8);

// A named point on a bone: its flag bits (what the marker is for, which
// objects ask of their models), its two ids, offset and angles (radians) in
// the bone's frame.
struct ObjectMarkerRecord {
    uint32_t flags;
    uint16_t id;
    uint16_t secondId;
    float offset[3];
    float angles[3];
};
static_assert(sizeof(ObjectMarkerRecord) == 32);
static_assert(offsetof(ObjectMarkerRecord, id) == 4);
static_assert(offsetof(ObjectMarkerRecord, offset) == 8);
static_assert(offsetof(ObjectMarkerRecord, angles) == 20);

namespace ObjectModel {
// The bone table of a model, or null when it has none.
inline const ObjectModelBoneTable* GetBones(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagBones) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelBoneTable*>(reinterpret_cast<const uint8_t*>(model) + sizeof(*model));
}
}  // namespace ObjectModel

// A model whose header has kObjectModelFlagClothStrands carries its strand
// table after its bone table (at byte 16 without one).
inline constexpr uint32_t kObjectModelFlagClothStrands = 0x2000;
struct ObjectModelStrandTable {
    uint32_t strandCount;
    qel::Ref32<ClothStrandDescriptor> strands;   // [strandCount]
};
static_assert(sizeof(ObjectModelStrandTable) == 8);

inline uint32_t ObjectModel_StrandTableOffset(const ObjectModelHeader* model) {
    return sizeof(ObjectModelHeader) + ((model->flags & kObjectModelFlagBones) ? sizeof(ObjectModelBoneTable) : 0);
}
// The strand table of a model, or null when it has none.
inline const ObjectModelStrandTable* ObjectModel_GetStrands(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagClothStrands) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelStrandTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_StrandTableOffset(model));
}

// A model whose header has kObjectModelFlagMarkup carries its markup table
// after its bone and strand tables (at byte 16 without either): the markup
// records an instance of the object owns while it lives, laid out as the
// level's markup records (data/stream/level_record.h, 144 bytes each) with
// their polylines inside the object's section.
inline constexpr uint32_t kObjectModelFlagMarkup = 0x4000;
inline constexpr uint32_t kObjectModelMarkupRecordSize = 144;
struct ObjectModelMarkupTable {
    uint32_t recordCount;
    qel::Ref32<uint8_t> records;   // [recordCount] x kObjectModelMarkupRecordSize
};
static_assert(sizeof(ObjectModelMarkupTable) == 8);

inline uint32_t ObjectModel_MarkupTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_StrandTableOffset(model) +
           ((model->flags & kObjectModelFlagClothStrands) ? sizeof(ObjectModelStrandTable) : 0);
}
// The markup table of a model, or null when it has none.
inline const ObjectModelMarkupTable* ObjectModel_GetMarkup(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagMarkup) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelMarkupTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_MarkupTableOffset(model));
}

// A model whose header has kObjectModelFlagSegments carries its segment table
// after its bone, strand and markup tables: each bone's parent and rest offset
// from it, the rest pose its instances' secondary bone motion starts from
// when no drawn model gives one. Parents at or past their own bone (and bones
// past the table) hang on the root, at no offset.
inline constexpr uint32_t kObjectModelFlagSegments = 0x8000;
struct ObjectModelSegment {
    int16_t parent;              // -1: the root
    uint16_t pad;
    float offset[3];
};
static_assert(sizeof(ObjectModelSegment) == 16);
struct ObjectModelSegmentTable {
    uint32_t segmentCount;
    qel::Ref32<ObjectModelSegment> segments;   // [segmentCount]
};
static_assert(sizeof(ObjectModelSegmentTable) == 8);

inline uint32_t ObjectModel_SegmentTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_MarkupTableOffset(model) +
           ((model->flags & kObjectModelFlagMarkup) ? sizeof(ObjectModelMarkupTable) : 0);
}
// The segment table of a model, or null when it has none.
inline const ObjectModelSegmentTable* ObjectModel_GetSegments(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagSegments) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelSegmentTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                             ObjectModel_SegmentTableOffset(model));
}

// ---- Model collision primitives ------------------------------------------------
// A model whose header has kObjectModelFlagPrimitives carries its collision
// primitive list after its bone, strand, markup and segment tables: the
// entries its placed instances make their static collision geometries from,
// each naming its kind, the skeleton segment it follows and its kind's record.
// Records (and a shape's node tree) are checked against the object's data
// where they are used: an entry whose record lies outside is skipped.
inline constexpr uint32_t kObjectModelFlagPrimitives = 0x10000;
inline constexpr uint8_t kObjectPrimitiveSphere = 1;
inline constexpr uint8_t kObjectPrimitiveBox = 5;
inline constexpr uint8_t kObjectPrimitiveCapsule = 10;
inline constexpr uint8_t kObjectPrimitiveShape = 13;
// Flag bit of a primitive made also when only flagged primitives are asked for.
inline constexpr int16_t kObjectPrimitiveFlagged = 0x100;
// A material that makes no geometry of a sphere.
inline constexpr uint8_t kObjectPrimitiveNoGeometry = 2;

struct ObjectPrimitiveEntry {
    uint16_t reserved;
    uint8_t kind;
    uint8_t segment;
    qel::Ref32<uint8_t> record;
};
static_assert(sizeof(ObjectPrimitiveEntry) == 8);

struct ObjectModelPrimitiveList {
    qel::Ref32<ObjectPrimitiveEntry> entries;   // [count]
    int32_t count;
};
static_assert(sizeof(ObjectModelPrimitiveList) == 8);

// Kind 1: a sphere in whole units of the model's frame.
struct ObjectSpherePrimitive {
    int16_t flags;        // 0
    uint8_t material;     // 2
    uint8_t pad3;
    uint16_t pad4;
    uint16_t radius;      // 6
    int16_t x, y, z;      // 8, 10, 12
    uint16_t pad14;
};
static_assert(sizeof(ObjectSpherePrimitive) == 16);
static_assert(offsetof(ObjectSpherePrimitive, radius) == 6);
static_assert(offsetof(ObjectSpherePrimitive, x) == 8);

// Kind 5 is ObjectBoxRecord. Kind 10: a capsule.
struct ObjectCapsulePrimitive {
    float position[4];     // 0
    float orientation[4];  // 16
    int16_t flags;         // 32
    uint8_t material;      // 34
    uint8_t pad35;
    uint16_t pad36;
    uint16_t radius;       // 38
    uint16_t length;       // 40
    uint16_t pad42;
};
static_assert(sizeof(ObjectCapsulePrimitive) == 44);
static_assert(offsetof(ObjectCapsulePrimitive, radius) == 38);
static_assert(offsetof(ObjectCapsulePrimitive, length) == 40);

struct ShapeNodeRecord;
// Kind 13: a convex shape built from its node tree.
struct ObjectShapePrimitive {
    float position[4];     // 0
    float orientation[4];  // 16
    uint8_t bytes32[52];
    int16_t flags;         // 84
    uint8_t material;      // 86
    uint8_t bytes87[21];
    qel::Ref32<ShapeNodeRecord> shape;   // 108: the tree's root node
};
static_assert(sizeof(ObjectShapePrimitive) == 112);
static_assert(offsetof(ObjectShapePrimitive, flags) == 84);
static_assert(offsetof(ObjectShapePrimitive, shape) == 108);

inline uint32_t ObjectModel_PrimitiveListOffset(const ObjectModelHeader* model) {
    return ObjectModel_SegmentTableOffset(model) +
           ((model->flags & kObjectModelFlagSegments) ? sizeof(ObjectModelSegmentTable) : 0);
}
// The primitive list of a model, or null when it has none.
inline const ObjectModelPrimitiveList* ObjectModel_GetPrimitives(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagPrimitives) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelPrimitiveList*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_PrimitiveListOffset(model));
}

// ---- Model joint markers -------------------------------------------------------
// A model whose header has kObjectModelFlagJointMarkers carries, after its
// primitive list, the markers physics joints between its instance and the
// objects hung on it are placed by: each a position and rotation in the
// model's frame and the kind of joint made there.
inline constexpr uint32_t kObjectModelFlagJointMarkers = 0x20000;

struct ObjectJointMarker {
    float position[4];     // 0
    float rotation[4];     // 16: angles in radians, and a spare
    uint32_t kind;         // 32: 0-9 (an articulated object's joint records: 0-11)
    int32_t firstPiece;    // 36: an articulated object's piece index; -1 the world
    int32_t secondPiece;   // 40
    uint32_t pad;
};
static_assert(sizeof(ObjectJointMarker) == 48);
static_assert(offsetof(ObjectJointMarker, kind) == 32);

struct ObjectModelJointMarkerTable {
    uint32_t count;
    qel::Ref32<ObjectJointMarker> markers;   // [count]
};
static_assert(sizeof(ObjectModelJointMarkerTable) == 8);

inline uint32_t ObjectModel_JointMarkerTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_PrimitiveListOffset(model) +
           ((model->flags & kObjectModelFlagPrimitives) ? sizeof(ObjectModelPrimitiveList) : 0);
}
// The joint marker table of a model, or null when it has none.
inline const ObjectModelJointMarkerTable* ObjectModel_GetJointMarkers(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagJointMarkers) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelJointMarkerTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                                 ObjectModel_JointMarkerTableOffset(model));
}

// ---- Model blend matrices ------------------------------------------------------
// A model whose header has kObjectModelFlagBlendMatrices carries, after its
// joint marker table, the extra matrices its instances keep behind the
// segment matrices: each a blend of two segments' matrices by a weight, moved
// by the weight times an offset in the first segment's frame (a twist bone
// between an upper and a lower arm, say). An entry naming a segment the model
// does not have is skipped where the matrices are built.
inline constexpr uint32_t kObjectModelFlagBlendMatrices = 0x40000;

struct ObjectModelBlendMatrix {
    int16_t first;         // 0: segment blended from (and whose frame the offset is in)
    int16_t second;        // 2: segment blended toward
    float weight;          // 4: 0 = the first segment, 1 = the second
    float offset[3];       // 8: in the first segment's frame
};
static_assert(sizeof(ObjectModelBlendMatrix) == 20);
static_assert(offsetof(ObjectModelBlendMatrix, weight) == 4 && offsetof(ObjectModelBlendMatrix, offset) == 8);

struct ObjectModelBlendTable {
    uint32_t count;
    qel::Ref32<ObjectModelBlendMatrix> entries;   // [count]
};
static_assert(sizeof(ObjectModelBlendTable) == 8);

inline uint32_t ObjectModel_BlendTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_JointMarkerTableOffset(model) +
           ((model->flags & kObjectModelFlagJointMarkers) ? sizeof(ObjectModelJointMarkerTable) : 0);
}
// The blend matrix table of a model, or null when it has none.
inline const ObjectModelBlendTable* ObjectModel_GetBlendMatrices(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagBlendMatrices) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelBlendTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_BlendTableOffset(model));
}

// ---- Model render data ---------------------------------------------------------
// A model whose header has kObjectModelFlagRender carries, after its blend
// matrix table, what its instances' drawables draw: the render model (a
// render resource of the object's file, by id), its bounding radius and its
// drawn bones. Bone parents lie below their own index and there are at most
// kObjectRenderMaxBones: the skinning keeps one bind position per bone.
inline constexpr uint32_t kObjectModelFlagRender = 0x80000;
inline constexpr uint32_t kObjectRenderMaxBones = 256;

// The geometry a drawn bone carries: five counts (the words between are not
// read here); any non-zero count means the bone draws something.
struct ObjectBoneGeometry {
    uint32_t words[10];          // counts at 0, 8, 16, 24 and 32
};
static_assert(sizeof(ObjectBoneGeometry) == 40);

struct ObjectRenderBone {
    float boxMin[4];             // 0: x, y, z; the fourth is the box size (0 or less: no box)
    float boxMax[4];             // 16
    float pivot[4];              // 32: bind position relative to the parent
    uint8_t reserved[8];         // 48
    int32_t parent;              // 56: negative for the root
    qel::Ref32<ObjectBoneGeometry> geometry;   // 60: 0 = none
};
static_assert(sizeof(ObjectRenderBone) == 64);
static_assert(offsetof(ObjectRenderBone, pivot) == 32);
static_assert(offsetof(ObjectRenderBone, parent) == 56);
static_assert(offsetof(ObjectRenderBone, geometry) == 60);

struct ObjectModelRenderTable {
    uint32_t renderModelId;      // 0: render resource id (0 = none)
    float boundingRadius;        // 4
    uint32_t boneCount;          // 8
    qel::Ref32<ObjectRenderBone> bones;   // 12: [boneCount]
};
static_assert(sizeof(ObjectModelRenderTable) == 16);

inline uint32_t ObjectModel_RenderTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_BlendTableOffset(model) +
           ((model->flags & kObjectModelFlagBlendMatrices) ? sizeof(ObjectModelBlendTable) : 0);
}
// The render table of a model, or null when it has none.
inline const ObjectModelRenderTable* ObjectModel_GetRender(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagRender) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelRenderTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                            ObjectModel_RenderTableOffset(model));
}

// ---- Model texture frames ------------------------------------------------------
// A model whose header has kObjectModelFlagTextureFrames carries, after its
// render table, its animated texture list: the texture ids (render resources
// of the object's file) of its frames in order. The default effect object
// lends frames of its model 0 to the effects that name no texture.
inline constexpr uint32_t kObjectModelFlagTextureFrames = 0x100000;

struct ObjectModelTextureFrames {
    uint32_t count;
    qel::Ref32<uint32_t> ids;    // [count]
};
static_assert(sizeof(ObjectModelTextureFrames) == 8);
static_assert(offsetof(ObjectModelTextureFrames, ids) == 4);

inline uint32_t ObjectModel_TextureFramesOffset(const ObjectModelHeader* model) {
    return ObjectModel_RenderTableOffset(model) +
           ((model->flags & kObjectModelFlagRender) ? sizeof(ObjectModelRenderTable) : 0);
}
// The animated texture list of a model, or null when it has none.
inline const ObjectModelTextureFrames* ObjectModel_GetTextureFrames(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagTextureFrames) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelTextureFrames*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_TextureFramesOffset(model));
}

// ---- Model target points -------------------------------------------------------
// A model whose header has kObjectModelFlagTargetPoints carries, after its
// texture frame list, its target points: the places on its bones that the
// players' point lists offer as targets. The flags say which lists take a
// point (kTargetPoint...); the value names the point to whoever targets it.
inline constexpr uint32_t kObjectModelFlagTargetPoints = 0x200000;
inline constexpr int16_t kTargetPointGeneral = 0x1;   // the aim, throw and interaction lists
inline constexpr int16_t kTargetPointList1 = 0x4;
inline constexpr int16_t kTargetPointList2 = 0x8;
inline constexpr int16_t kTargetPointList3 = 0x40;

struct ObjectTargetPoint {
    int16_t bone;                // 0
    int16_t flags;               // 2: kTargetPoint...
    float offset[3];             // 4: in the bone's frame
    uint8_t bytes16[12];
    int32_t value;               // 28
};
static_assert(sizeof(ObjectTargetPoint) == 32);
static_assert(offsetof(ObjectTargetPoint, flags) == 2 && offsetof(ObjectTargetPoint, value) == 28);

struct ObjectModelTargetPoints {
    uint32_t count;
    qel::Ref32<ObjectTargetPoint> points;   // [count]
};
static_assert(sizeof(ObjectModelTargetPoints) == 8);

inline uint32_t ObjectModel_TargetPointsOffset(const ObjectModelHeader* model) {
    return ObjectModel_TextureFramesOffset(model) +
           ((model->flags & kObjectModelFlagTextureFrames) ? sizeof(ObjectModelTextureFrames) : 0);
}
// The target point table of a model, or null when it has none.
inline const ObjectModelTargetPoints* ObjectModel_GetTargetPoints(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagTargetPoints) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelTargetPoints*>(reinterpret_cast<const uint8_t*>(model) +
                                                             ObjectModel_TargetPointsOffset(model));
}

// ---- Model vertex data -----------------------------------------------------------
// A model whose header has kObjectModelFlagVertexData carries, after its
// target points, the vertex data the effects that work on its vertices read
// (model spreads, the global vertex blend): vertex records {int16 x, y, z,
// spare, segment} in model units (times the scale per axis), triangle
// records {uint16 a, b, c, runs} whose runs word gives, per corner, how many
// consecutive vertex bytes (copies of that corner) change together: bits 0-4
// of a, 5-9 of b, 10-15 of c; and the triangles a spread takes per frame
// when its row names none. Corners past the vertex count are skipped where
// they are read.
inline constexpr uint32_t kObjectModelFlagVertexData = 0x400000;

struct ObjectModelVertex {
    int16_t x, y, z, spare, segment;
};
static_assert(sizeof(ObjectModelVertex) == 10);
static_assert(offsetof(ObjectModelVertex, segment) == 8);

struct ObjectModelTriangle {
    uint16_t a, b, c, runs;
};
static_assert(sizeof(ObjectModelTriangle) == 8);
static_assert(offsetof(ObjectModelTriangle, runs) == 6);

struct ObjectModelVertexData {
    uint32_t vertexCount;                          // 0
    qel::Ref32<ObjectModelVertex> vertices;        // 4: [vertexCount]
    uint32_t triangleCount;                        // 8
    qel::Ref32<ObjectModelTriangle> triangles;     // 12: [triangleCount]
    float scale[3];                                // 16: x, y, z
    int16_t trianglesPerFrame;                     // 28: 0 or less: 1
    uint16_t pad30;
};
static_assert(sizeof(ObjectModelVertexData) == 32);
static_assert(offsetof(ObjectModelVertexData, scale) == 16 && offsetof(ObjectModelVertexData, trianglesPerFrame) == 28);

inline uint32_t ObjectModel_VertexDataOffset(const ObjectModelHeader* model) {
    return ObjectModel_TargetPointsOffset(model) +
           ((model->flags & kObjectModelFlagTargetPoints) ? sizeof(ObjectModelTargetPoints) : 0);
}
// The vertex data of a model, or null when it has none.
inline const ObjectModelVertexData* ObjectModel_GetVertexData(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagVertexData) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelVertexData*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_VertexDataOffset(model));
}

// ---- Model spring entries ----------------------------------------------------------
// A model whose header has kObjectModelFlagSpringEntries carries, after its
// vertex data, the spring entries of its bones that swing on springs (the
// spring-bone objects match them to their spring definitions by the bone
// byte): the rest point's offset (scaled by the global spring scale and
// carried by the bone's matrix) and base, two mass terms and the weights an
// impulse is taken with per axis.
inline constexpr uint32_t kObjectModelFlagSpringEntries = 0x800000;

struct SpringModelEntry {
    uint8_t bone;                // 0
    uint8_t pad1[3];
    float offset[3];             // 4
    float base[3];               // 16
    float mass[2];               // 28
    float axisWeights[3];        // 36
};
static_assert(sizeof(SpringModelEntry) == 48);
static_assert(offsetof(SpringModelEntry, offset) == 4 && offsetof(SpringModelEntry, base) == 16 &&
              offsetof(SpringModelEntry, mass) == 28 && offsetof(SpringModelEntry, axisWeights) == 36);

struct ObjectModelSpringEntries {
    uint32_t count;
    qel::Ref32<SpringModelEntry> entries;   // [count]
};
static_assert(sizeof(ObjectModelSpringEntries) == 8);

inline uint32_t ObjectModel_SpringEntriesOffset(const ObjectModelHeader* model) {
    return ObjectModel_VertexDataOffset(model) +
           ((model->flags & kObjectModelFlagVertexData) ? sizeof(ObjectModelVertexData) : 0);
}
// The spring entry table of a model, or null when it has none.
inline const ObjectModelSpringEntries* ObjectModel_GetSpringEntries(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagSpringEntries) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelSpringEntries*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_SpringEntriesOffset(model));
}
