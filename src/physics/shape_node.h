// Shape-node trees of a model's collision data and the builder that turns one
// into a convex shape. A node is a fixed 64-byte little-endian record; its two
// child words are arena references (Ref32), valid once the model's data is
// loaded. Tools write the same record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "physics/geom.h"

struct ShapeNodeRecord {
    qel::Ref32<ShapeNodeRecord> left;    // kinds 5 and 6
    qel::Ref32<ShapeNodeRecord> right;   // kinds 5 and 6
    int16_t kind;
    uint16_t padding;
    uint32_t parameterWord;              // not read: the parameters start at 16
    float position[3];
    float first[3];
    float second[3];
    float third[3];                      // triangles only
};
static_assert(sizeof(ShapeNodeRecord) == 64);
static_assert(offsetof(ShapeNodeRecord, kind) == 8);
static_assert(offsetof(ShapeNodeRecord, position) == 16);
static_assert(offsetof(ShapeNodeRecord, first) == 28);
static_assert(offsetof(ShapeNodeRecord, second) == 40);
static_assert(offsetof(ShapeNodeRecord, third) == 52);

// Node kinds.
enum ShapeNodeKind : int16_t {
    kShapeNodeSphere = 0,
    kShapeNodeBox = 1,
    kShapeNodeRect = 2,
    kShapeNodeDisc = 3,
    kShapeNodePoint = 4,
    kShapeNodeSweep = 5,
    kShapeNodeWrap = 6,
    kShapeNodeSegment = 7,
    kShapeNodeTriangle = 8,
};

// Composites nest at most this deep; a deeper tree (or a cycle) builds nothing.
inline constexpr int32_t kShapeNodeMaxDepth = 16;

// Builds the shape a node describes (composites with both subtrees, left
// first). Every node must lie whole inside [block, block + blockSize); the
// loaded data is only read. Null, with a diagnostic on "MultibodySystem", for
// an unknown kind, a node outside the block, a tree past the depth bound or a
// composite missing a child (what it built is freed). The caller owns the result.
qel::Geom* BuildGeomFromShapeNode(const ShapeNodeRecord* node, const void* block, size_t blockSize);
