// Which faces of the loaded units' collision meshes a segment crosses, and
// which of them carry a unit signal: how the cameras find the unit a view
// looks into across a unit boundary. Queries use the scratch stack: main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct CollisionMesh;
struct LevelSignal;
struct StreamUnit;

struct MeshSegmentHit {
    int32_t face = -1;        // index into the mesh's faces
    float fraction = 0.0f;    // along the segment, 0 at its start
};

// The faces of `mesh` the segment from-to (world space) hits, at most
// `maxHits`: the segment taken relative to the mesh's origin, tested against
// its bounds, then its tree walked depth first (near child first) on a
// 3,072-byte scratch stack; a face whose class byte shares a bit with
// `classMask` and whose flag byte lacks 0x40 is tested as a triangle. Node
// and face indices are checked against the counts; a tree deeper than the
// stack stops at its bound. Returns the number of hits.
int32_t MeshSegmentQuery(const CollisionMesh& mesh, uint32_t nodeCount, uint32_t faceCount, MeshSegmentHit* hits,
                         int32_t maxHits, const qel::Vector3& from, const qel::Vector3& to, uint32_t classMask);

struct UnitSignalHit {
    float fraction = 0.0f;
    LevelSignal* signal = nullptr;
    StreamUnit* unit = nullptr;
};
inline constexpr int32_t kMaxUnitSignalHits = 8;

// Every loaded unit's collision meshes against the segment (at most 8 faces
// each, class mask 255), keeping the hit faces that carry a signal of their
// unit's list; stops at 8 hits in all. Returns their number.
int32_t SegmentHitsUnitSignals(UnitSignalHit* hits, const qel::Vector3& from, const qel::Vector3& to);
