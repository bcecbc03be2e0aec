/*
 * Casts a segment against collision meshes and keeps the struck faces that name a signal of their
 * unit. SegmentHitsUnitSignals goes through the loaded units and hands each of their meshes to
 * MeshSegmentQuery, which walks the mesh's tree and returns face indices with fractions. The
 * fractions are comparable between meshes, as they are all measured on the same segment. Hits come
 * in the order of the walk, unsorted, so a caller that wants the nearest has to compare fractions.
 */
#include "camera/unit_signal_query.h"

#include <algorithm>
#include <cmath>

#include "core/containers/scratch.h"
#include "core/math/geometry.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "physics/collision_mesh.h"

namespace {

constexpr uint32_t kStackBytes = 3072;
// Lets through each face with at least one class bit set; a face whose class byte is zero is still
// skipped.
constexpr uint32_t kQueryClassMask = 255;

// A node to visit with the part of the segment that reaches it.
struct WalkEntry {
    uint32_t node;
    float t0, t1;
};

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The part [t0, t1] of the segment s + t d whose coordinate stays at or below
// `bound` (below) or at or above it; false when none does.
bool Clip(float& t0, float& t1, float s, float d, float bound, bool below) {
    // A segment parallel to the plane lies wholly on one side, so its interval is kept whole or
    // dropped; dividing by d would fail here.
    if (d == 0.0f) return below ? s <= bound : s >= bound;
    // Moving away from the kept side shortens the end, moving into it shortens the start. With s =
    // 2, d = 4 and an upper bound of 4, t is 0.5 and t1 drops to 0.5; with s = 6 and d = -4, t0
    // rises to 0.5 instead.
    const float t = (bound - s) / d;
    if ((d > 0.0f) == below)
        t1 = std::min(t1, t);
    else
        t0 = std::max(t0, t);
    return t0 <= t1;
}

}  // namespace

int32_t MeshSegmentQuery(const CollisionMesh& mesh, uint32_t nodeCount, uint32_t faceCount, MeshSegmentHit* hits,
                         int32_t maxHits, const qel::Vector3& from, const qel::Vector3& to, uint32_t classMask) {
    const CollisionMeshNode* nodes = mesh.tree.Get();
    const CollisionFace* faces = mesh.faces.Get();
    if (hits == nullptr || maxHits <= 0 || nodes == nullptr || faces == nullptr || nodeCount == 0) return 0;
    // NaN compares false with everything, so the interval tests of the walk would mean nothing for
    // such an endpoint.
    if (!Finite(from) || !Finite(to)) return 0;
    const qel::Vector3 origin = mesh.Origin();
    const qel::Vector3 s = qel::Vector3DiffXYZ(from, origin);
    const qel::Vector3 e = qel::Vector3DiffXYZ(to, origin);
    const qel::Vector3 delta = qel::Vector3DiffXYZ(e, s);
    const qel::Vector3 segMin(std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z));
    const qel::Vector3 segMax(std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z));
    if (!SegmentOverlapsBounds(s, delta, segMin, segMax, mesh)) return 0;

    auto* stack = static_cast<WalkEntry*>(qel::ScratchStack_Alloc(kStackBytes));
    // At 12 bytes an entry the block holds 256 pending nodes.
    constexpr int32_t kCapacity = static_cast<int32_t>(kStackBytes / sizeof(WalkEntry));
    int32_t depth = 0;
    int32_t count = 0;
    bool full = false;
    auto push = [&](uint32_t node, float t0, float t1) {
        if (depth == kCapacity) {
            // A full stack ends the whole walk, not just this branch; the hits found so far are
            // still returned.
            full = true;
            return;
        }
        stack[depth++] = WalkEntry{node, t0, t1};
    };
    push(0, 0.0f, 1.0f);
    while (depth > 0 && count < maxHits && !full) {
        const WalkEntry entry = stack[--depth];
        const CollisionMeshNode& node = nodes[entry.node];
        // A node with faces is a leaf and its link is the first face index. Without faces, the
        // link is the distance to the right child, and the left child is the next node.
        if (node.faceCount != 0) {
            // The sum is made in 64 bits so that it cannot wrap past the check; a bad range skips
            // this leaf alone.
            if (node.link < 0 || static_cast<uint64_t>(node.link) + node.faceCount > faceCount) continue;
            for (int32_t k = 0; k < node.faceCount && count < maxHits; ++k) {
                const int32_t index = node.link + k;
                const CollisionFace& face = faces[index];
                if ((face.categoryMask & classMask) == 0 || (face.faceFlags & kCollisionFaceIgnored) != 0) continue;
                qel::Vector3 corners[3];
                mesh.GetFaceVertices(face, corners);
                float t = 1.0f;
                qel::Vector3 normal;
                if (qel::RayIntersectTriangle(&t, &normal, s, delta, corners) == 0) continue;
                hits[count].face = index;
                hits[count].fraction = t;
                ++count;
            }
            continue;
        }
        // Children lie forward of their parent inside the tree: a link that
        // points back or past the nodes ends this branch.
        const uint64_t right = static_cast<uint64_t>(entry.node) + static_cast<uint32_t>(node.link);
        // The left child takes the place right after the parent, so a right child is at least 2
        // ahead. As links only lead forward, the walk cannot loop, and a right child in range puts
        // the left one in range too.
        if (node.axis > 2 || node.link < 2 || right >= nodeCount) continue;
        const float sa = qel::Vector3Component(s, node.axis);
        const float da = qel::Vector3Component(delta, node.axis);
        // Both children start from the parent's interval, and their ranges may overlap. With s =
        // 0, d = 10, leftMax 6 and rightMin 4, the left child gets 0 to 0.6 and the right one 0.4
        // to 1.
        float l0 = entry.t0, l1 = entry.t1, r0 = entry.t0, r1 = entry.t1;
        const bool left = Clip(l0, l1, sa, da, node.leftMax, true);
        const bool rightReached = Clip(r0, r1, sa, da, node.rightMin, false);
        // Near child first: pushed last.
        if (da >= 0.0f) {
            if (rightReached) push(static_cast<uint32_t>(right), r0, r1);
            if (left) push(entry.node + 1, l0, l1);
        } else {
            if (left) push(entry.node + 1, l0, l1);
            if (rightReached) push(static_cast<uint32_t>(right), r0, r1);
        }
    }
    // Each path past the allocation ends here, and the size must match the one allocated.
    qel::ScratchStack_Free(kStackBytes);
    return count;
}

int32_t SegmentHitsUnitSignals(UnitSignalHit* hits, const qel::Vector3& from, const qel::Vector3& to) {
    if (hits == nullptr) return 0;
    int32_t count = 0;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount && count < kMaxUnitSignalHits; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelRecord* level = unit->level;
        const LevelCollisionMeshBlock* block = level->collisionMeshes.Get();
        if (block == nullptr) continue;
        LevelSignal* signals = level->signals.first.Get();
        for (uint32_t m = 0; m < block->count && count < kMaxUnitSignalHits; ++m) {
            const LevelCollisionMesh& entry = block->meshes[m];
            // These places fill before the signal test, so faces without a signal count towards
            // the eight of a mesh.
            MeshSegmentHit found[kMaxUnitSignalHits];
            const int32_t n = MeshSegmentQuery(entry.mesh, entry.nodeCount, entry.faceCount, found,
                                               kMaxUnitSignalHits, from, to, kQueryClassMask);
            for (int32_t h = 0; h < n && count < kMaxUnitSignalHits; ++h) {
                const uint16_t index = entry.mesh.faces.Get()[found[h].face].signalIndex;
                if (index == kCollisionFaceNoSignal || signals == nullptr || index >= level->signals.count) continue;
                hits[count].fraction = found[h].fraction;
                // Points into the unit's own level record, so the hit is of use only while that
                // unit stays loaded.
                hits[count].signal = &signals[index];
                hits[count].unit = unit;
                ++count;
            }
        }
    }
    return count;
}
