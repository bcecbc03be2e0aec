/*
 * Answers box and segment queries against one triangle mesh by walking its binary cell tree.
 * QueryFaces and RayCast both move the query into mesh space by subtracting the origin, reject it
 * against the mesh bounds, then run a depth-first walk over an explicit stack held in scratch
 * memory. ChildRanges and LeafFaces check each node before its links or face indices are used, so
 * a bad node is dropped and the walk goes on. The box query returns candidate faces by cell, while
 * the segment query tests triangles and keeps the nearest hit.
 */
#include "physics/collision_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/containers/scratch.h"
#include "core/math/geometry.h"
#include "physics/physics_warning.h"

namespace {

using qel::Vector3;

const char* s_queryBodyName = nullptr;

// Entries per walk stack: a 1024-byte stack of 32-bit node pointers held 256.
constexpr int32_t kWalkStackEntries = 256;
// Below this a segment runs parallel to a split plane.
constexpr float kParallelEpsilon = 1.1920929e-07f;
// The root's range: the record holds no node count.
constexpr int32_t kOpenEnd = std::numeric_limits<int32_t>::max();

// A node to visit and the end (exclusive) of the index range its subtree may
// occupy. Children are checked to lie forward inside that range, so a damaged
// link can neither loop nor make the walk visit one node twice.
struct NodeRange {
    int32_t node;
    int32_t end;
};

// The children of inner node `at` (within [at, end)): left is at + 1 up to the
// right child, right runs to end. False when the link cannot be right.
bool ChildRanges(const CollisionMeshNode& node, const NodeRange& at, NodeRange& left, NodeRange& right) {
    if (node.axis > 2) return false;
    // Summed in 64 bits, since a damaged link near the int32 maximum would otherwise overflow
    // before the range check could refuse it.
    const int64_t rightIndex = static_cast<int64_t>(at.node) + node.link;
    // A link of 1 would make the right child the same node as the left one, so 2 is the smallest
    // usable distance. For node 10 with end 50 and link 6, the left child gets [11, 16) and the
    // right child [16, 50).
    if (node.link < 2 || rightIndex >= at.end) return false;
    left = {at.node + 1, static_cast<int32_t>(rightIndex)};
    right = {static_cast<int32_t>(rightIndex), at.end};
    return true;
}

// The face indices a leaf names, or false when they cannot be indices.
bool LeafFaces(const CollisionMeshNode& node, int32_t& first, int32_t& count) {
    first = node.link;
    count = node.faceCount;
    // The upper limit keeps first + k from overflowing in the callers' loops; it does not check
    // against the size of the face array.
    return first >= 0 && first <= std::numeric_limits<int32_t>::max() - count;
}

// A scratch-stack block released when the walk ends.
template <class T>
class ScratchArray {
public:
    // The elements are raw memory with no constructor run. The walks respect this because they pop
    // only entries they have pushed.
    explicit ScratchArray(int32_t count)
        : m_bytes(static_cast<uint32_t>(count) * sizeof(T)),
          m_data(static_cast<T*>(qel::ScratchStack_Alloc(m_bytes))) {}
    ~ScratchArray() { qel::ScratchStack_Free(m_bytes); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T& operator[](int32_t i) { return m_data[i]; }

private:
    // Must stay declared before m_data: members are initialised in declaration order, and the
    // allocation reads m_bytes.
    uint32_t m_bytes;
    T* m_data;
};

// A node still to visit, with the stretch of the segment that can lie in its subtree, as fractions
// from 0 at the start to 1 at the end.
struct RayEntry {
    NodeRange at;
    float tEnter;
    float tExit;
};

}  // namespace

void SetCollisionQueryBodyName(const char* name) { s_queryBodyName = name; }

const char* GetCollisionQueryBodyName() { return s_queryBodyName; }

const CollisionFace* CollisionMesh::FaceAt(int32_t index) const {
    const CollisionFace* array = faces.Get();
    if (index < 0 || array == nullptr) return nullptr;
    return array + index;
}

void CollisionMesh::GetFaceVertices(const CollisionFace& face, Vector3 out[3]) const {
    const uint8_t* base = vertices.Get();
    if (base == nullptr) {
        // No vertex array: a degenerate triangle that nothing hits.
        for (int32_t k = 0; k < 3; ++k) out[k] = Vector3();
        return;
    }
    for (int32_t k = 0; k < 3; ++k) {
        if (floatVertices) {
            float v[4];
            std::memcpy(v, base + static_cast<ptrdiff_t>(face.vertex[k]) * 16, sizeof v);
            out[k] = Vector3(v[0], v[1], v[2], v[3]);
        } else {
            int16_t v[3];
            std::memcpy(v, base + static_cast<ptrdiff_t>(face.vertex[k]) * 6, sizeof v);
            out[k] = Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 0.0f);
        }
    }
}

bool CollisionMesh::BoundsOverlap(const Vector3& boxMin, const Vector3& boxMax) const {
    // Written as a negated rejection, so a NaN coordinate, which fails each of these comparisons,
    // rejects nothing on its axis.
    return !(boxMin.x > boundsMax[0] || boxMin.y > boundsMax[1] || boxMin.z > boundsMax[2] ||
             boundsMin[0] > boxMax.x || boundsMin[1] > boxMax.y || boundsMin[2] > boxMax.z);
}

bool SegmentOverlapsBounds(const Vector3& start, const Vector3& delta, const Vector3& segMin, const Vector3& segMax,
                           const CollisionMesh& mesh) {
    if (!mesh.BoundsOverlap(segMin, segMax)) return false;
    const Vector3 bMin(mesh.boundsMin[0], mesh.boundsMin[1], mesh.boundsMin[2]);
    const Vector3 bMax(mesh.boundsMax[0], mesh.boundsMax[1], mesh.boundsMax[2]);
    const Vector3 e = (bMax - bMin) * 0.5f;
    const Vector3 c = (bMin + bMax) * 0.5f;
    Vector3 d = start - c;
    d.w = 0.0f;
    Vector3 dirDelta = delta;
    dirDelta.w = 0.0f;
    Vector3 cross;
    // The remaining axes are the cross products of the segment with x, y and z. Any point of the
    // segment gives the same cross product, so the start is enough. With half extents of 1, d =
    // (-3, 0, 0) and delta = (3, 3, 0), cross.z is -9 and the limit is 6: the segment passes the
    // corner although its own box overlaps the bounds.
    qel::Vector3Cross(cross, d, dirDelta);
    const float ax = std::fabs(delta.x), ay = std::fabs(delta.y), az = std::fabs(delta.z);
    if (std::fabs(cross.x) > e.y * az + e.z * ay) return false;
    if (std::fabs(cross.y) > e.x * az + e.z * ax) return false;
    if (std::fabs(cross.z) > e.x * ay + e.y * ax) return false;
    return true;
}

int32_t CollisionMesh::QueryFaces(int32_t* out, int32_t capacity, const Vector3& boxMin, const Vector3& boxMax,
                                  uint32_t mask) const {
    if (out == nullptr || capacity <= 0) return 0;
    const Vector3 o = Origin();
    const Vector3 lo = boxMin - o;
    const Vector3 hi = boxMax - o;
    if (!BoundsOverlap(lo, hi)) return 0;
    const CollisionMeshNode* nodes = tree.Get();
    if (nodes == nullptr) return 0;
    const CollisionFace* faceArray = faces.Get();
    const uint8_t category = static_cast<uint8_t>(mask & 0xFF);

    ScratchArray<NodeRange> stack(kWalkStackEntries);
    int32_t depth = 0;
    auto push = [&](const NodeRange& entry) {
        if (depth < kWalkStackEntries) stack[depth++] = entry;
    };
    push({0, kOpenEnd});
    int32_t count = 0;
    while (depth > 0 && count < capacity) {
        const NodeRange at = stack[--depth];
        const CollisionMeshNode& node = nodes[at.node];
        if (node.faceCount != 0) {
            int32_t first, n;
            if (faceArray == nullptr || !LeafFaces(node, first, n)) continue;
            for (int32_t k = 0; k < n && count < capacity; ++k) {
                const CollisionFace& face = faceArray[first + k];
                // Faces are taken by cell, with no test of the triangle itself against the box, so
                // callers get candidates that may lie outside it.
                if ((face.categoryMask & category) && !(face.faceFlags & kCollisionFaceIgnored)) out[count++] = first + k;
            }
            continue;
        }
        NodeRange left, right;
        if (!ChildRanges(node, at, left, right)) continue;
        // The two sides are tested independently because they may overlap or leave a gap. With
        // leftMax 4 and rightMin 6, a box from 3 to 7 visits both and one from 4.5 to 5.5 neither.
        // The right child is pushed last and so visited first.
        if (node.leftMax >= qel::Vector3Component(lo, node.axis)) push(left);
        if (node.rightMin <= qel::Vector3Component(hi, node.axis)) push(right);
    }
    if (count >= capacity && depth > 0) {
        if (s_queryBodyName != nullptr) {
            ReportPhysicsWarning("WARNING: too many collision faces near %s", s_queryBodyName);
        } else {
            ReportPhysicsWarning("WARNING: too many collision faces in query");
        }
    }
    return count;
}

const CollisionFace* CollisionMesh::RayCast(Vector3& point, Vector3& normal, const Vector3& start, const Vector3& end,
                                            uint32_t mask) const {
    const Vector3 o = Origin();
    Vector3 s = start - o;
    s.w = 0.0f;
    Vector3 e = end - o;
    e.w = 0.0f;
    // Left unnormalised, so that t is a fraction of the segment and the walk's limits are simply 0
    // and 1.
    const Vector3 delta = e - s;
    const Vector3 segMin(std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z));
    const Vector3 segMax(std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z));
    if (!SegmentOverlapsBounds(s, delta, segMin, segMax, *this)) return nullptr;
    const CollisionMeshNode* nodes = tree.Get();
    if (nodes == nullptr) return nullptr;
    const CollisionFace* faceArray = faces.Get();

    ScratchArray<RayEntry> stack(kWalkStackEntries);
    int32_t depth = 0;
    auto push = [&](const NodeRange& at, float tEnter, float tExit) {
        if (depth < kWalkStackEntries) stack[depth++] = RayEntry{at, tEnter, tExit};
    };
    push({0, kOpenEnd}, 0.0f, 1.0f);
    float best = 1.0f;
    const CollisionFace* answer = nullptr;
    Vector3 answerNormal;
    while (depth > 0) {
        const RayEntry entry = stack[--depth];
        // A hit found since this entry was pushed may be nearer than the whole subtree, which can
        // then be skipped.
        if (entry.tEnter > best) continue;
        const float tEnter = entry.tEnter;
        const float tExit = std::min(entry.tExit, best);
        const CollisionMeshNode& node = nodes[entry.at.node];
        if (node.faceCount != 0) {
            int32_t first, n;
            if (faceArray == nullptr || !LeafFaces(node, first, n)) continue;
            for (int32_t k = 0; k < n; ++k) {
                const CollisionFace& face = faceArray[first + k];
                if (!(face.categoryMask & mask) || (face.faceFlags & kCollisionFaceIgnored)) continue;
                Vector3 tri[3];
                GetFaceVertices(face, tri);
                float t = best;
                Vector3 n3;
                // The comparison includes equality so that a hit exactly at the segment's end, t =
                // 1, still counts. Among equally near faces the one tested last wins.
                if (qel::RayIntersectTriangle(&t, &n3, s, delta, tri) && t <= best) {
                    best = t;
                    answer = &face;
                    answerNormal = n3;
                }
            }
            continue;
        }
        NodeRange left, right;
        if (!ChildRanges(node, entry.at, left, right)) continue;
        const float sc = qel::Vector3Component(s, node.axis);
        const float dc = qel::Vector3Component(delta, node.axis);
        // The coordinate hardly changes along the segment, so dividing by dc would be meaningless;
        // one position decides for both children.
        if (std::fabs(dc) < kParallelEpsilon) {
            const float at = sc + tEnter * dc;
            if (node.leftMax >= at) push(left, tEnter, tExit);
            if (node.rightMin <= at) push(right, tEnter, tExit);
        } else if (dc > 0.0f) {
            const float tl = (node.leftMax - sc) / dc;
            const float tr = (node.rightMin - sc) / dc;
            // The far child is pushed first, so the near one is searched first and its hits can
            // discard the far one. With sc = 0, dc = 10, leftMax = 4 and rightMin = 6, left covers
            // t 0 to 0.4 and right 0.6 to 1; a hit at 0.3 drops the right entry.
            if (tExit >= tr) push(right, std::max(tr, tEnter), tExit);
            if (tEnter <= tl) push(left, tEnter, std::min(tl, tExit));
        } else {
            // Going down the axis the roles swap: the segment enters the left side at tl and
            // leaves the right side at tr, so right is the near child.
            const float tl = (node.leftMax - sc) / dc;
            const float tr = (node.rightMin - sc) / dc;
            if (tExit >= tl) push(left, std::max(tl, tEnter), tExit);
            if (tEnter <= tr) push(right, tEnter, std::min(tr, tExit));
        }
    }
    if (answer == nullptr) return nullptr;
    // Only the point needs the origin added back, as moving the mesh does not turn its normals. On
    // a miss neither output is written.
    point = s + delta * best + o;
    point.w = 0.0f;
    normal = answerNormal;
    return answer;
}
