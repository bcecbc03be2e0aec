// A hand-made collision mesh for the physics tests, placed in the engine arena
// as the terrain loader would place it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "physics/collision_mesh.h"

namespace testsupport {

using qel::Vector3;

// A hand-made collision mesh: triangles given by corner points, a tree built
// over them (median split on the widest axis of the face centres, or given
// node by node), and the arrays placed in the engine arena as the loader
// would place them. A face's surfaceFlags carry its id in the order added.
class TestMesh {
public:
    ~TestMesh() {
        for (void* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
    }

    int32_t AddVertex(const Vector3& v) {
        m_vertices.push_back(v);
        return static_cast<int32_t>(m_vertices.size()) - 1;
    }
    int32_t AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, uint8_t category = 1, uint8_t flags = 0) {
        CollisionFace face{};
        face.vertex[0] = AddVertex(a);
        face.vertex[1] = AddVertex(b);
        face.vertex[2] = AddVertex(c);
        face.categoryMask = category;
        face.faceFlags = flags;
        face.surfaceFlags = static_cast<uint16_t>(m_source.size());
        m_source.push_back(face);
        return static_cast<int32_t>(m_source.size()) - 1;
    }
    // Two triangles facing up (+z) over [x0, x1] x [y0, y1] at height z.
    void AddQuad(float x0, float y0, float x1, float y1, float z, uint8_t category = 1, uint8_t flags = 0) {
        AddTriangle({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, category, flags);
        AddTriangle({x0, y0, z}, {x1, y1, z}, {x0, y1, z}, category, flags);
    }
    CollisionFace& Source(int32_t id) { return m_source[id]; }

    // The tree over every face added so far, at most leafSize faces per leaf.
    void BuildTree(int32_t leafSize) {
        std::vector<int32_t> ids(m_source.size());
        for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i);
        m_faces.clear();
        m_nodes.clear();
        Build(ids, leafSize);
    }
    // A tree given node by node over the faces in the order added.
    void SetTree(const std::vector<CollisionMeshNode>& nodes) {
        m_faces = m_source;
        m_nodes = nodes;
    }

    // Places the arrays; the bounds enclose every vertex.
    const CollisionMesh& Finish(const Vector3& origin = Vector3(), bool compressed = false) {
        Vector3 lo = m_vertices.empty() ? Vector3() : m_vertices[0];
        Vector3 hi = lo;
        for (const Vector3& v : m_vertices) {
            lo = Vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
            hi = Vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        }
        mesh = CollisionMesh{};
        const float los[4] = {lo.x, lo.y, lo.z, 0.0f}, his[4] = {hi.x, hi.y, hi.z, 0.0f};
        const float org[4] = {origin.x, origin.y, origin.z, 0.0f};
        std::memcpy(mesh.boundsMin, los, sizeof los);
        std::memcpy(mesh.boundsMax, his, sizeof his);
        std::memcpy(mesh.origin, org, sizeof org);
        if (compressed) {
            std::vector<int16_t> packed;
            for (const Vector3& v : m_vertices) {
                packed.push_back(static_cast<int16_t>(v.x));
                packed.push_back(static_cast<int16_t>(v.y));
                packed.push_back(static_cast<int16_t>(v.z));
            }
            mesh.vertices = qel::Ref32<const uint8_t>(Place(packed));
            mesh.floatVertices = 0;
        } else {
            std::vector<float> packed;
            for (const Vector3& v : m_vertices) packed.insert(packed.end(), {v.x, v.y, v.z, 9.0f});
            mesh.vertices = qel::Ref32<const uint8_t>(Place(packed));
            mesh.floatVertices = 1;
        }
        mesh.faces = qel::Ref32<const CollisionFace>(reinterpret_cast<const CollisionFace*>(Place(m_faces)));
        mesh.tree = qel::Ref32<const CollisionMeshNode>(reinterpret_cast<const CollisionMeshNode*>(Place(m_nodes)));
        return mesh;
    }

    // The ids (surfaceFlags) of the faces at these indices, sorted.
    std::vector<int32_t> Ids(const int32_t* indices, int32_t count) const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < count; ++i) ids.push_back(mesh.FaceAt(indices[i])->surfaceFlags);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    CollisionMesh mesh{};

private:
    template <class T>
    const uint8_t* Place(const std::vector<T>& items) {
        const size_t bytes = std::max<size_t>(items.size() * sizeof(T), 16);
        void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(block, 0, bytes);
        if (!items.empty()) std::memcpy(block, items.data(), items.size() * sizeof(T));
        m_blocks.push_back(block);
        return static_cast<const uint8_t*>(block);
    }

    float Centre(const CollisionFace& f, int axis) const {
        float sum = 0.0f;
        for (int32_t k = 0; k < 3; ++k) sum += Coord(m_vertices[f.vertex[k]], axis);
        return sum / 3.0f;
    }
    static float Coord(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    void Build(std::vector<int32_t> ids, int32_t leafSize) {
        const size_t index = m_nodes.size();
        m_nodes.push_back(CollisionMeshNode{});
        if (static_cast<int32_t>(ids.size()) <= leafSize) {
            m_nodes[index].link = static_cast<int32_t>(m_faces.size());
            m_nodes[index].faceCount = static_cast<uint8_t>(ids.size());
            for (int32_t id : ids) m_faces.push_back(m_source[id]);
            return;
        }
        int axis = 0;
        float widest = -1.0f;
        for (int a = 0; a < 3; ++a) {
            float lo = 1e30f, hi = -1e30f;
            for (int32_t id : ids) {
                lo = std::min(lo, Centre(m_source[id], a));
                hi = std::max(hi, Centre(m_source[id], a));
            }
            if (hi - lo > widest) {
                widest = hi - lo;
                axis = a;
            }
        }
        std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
            return Centre(m_source[a], axis) < Centre(m_source[b], axis);
        });
        const std::vector<int32_t> left(ids.begin(), ids.begin() + ids.size() / 2);
        const std::vector<int32_t> right(ids.begin() + ids.size() / 2, ids.end());
        float leftMax = -1e30f, rightMin = 1e30f;
        for (int32_t id : left)
            for (int32_t k = 0; k < 3; ++k) leftMax = std::max(leftMax, Coord(m_vertices[m_source[id].vertex[k]], axis));
        for (int32_t id : right)
            for (int32_t k = 0; k < 3; ++k) rightMin = std::min(rightMin, Coord(m_vertices[m_source[id].vertex[k]], axis));
        Build(left, leafSize);
        const size_t rightIndex = m_nodes.size();
        Build(right, leafSize);
        CollisionMeshNode& node = m_nodes[index];
        node.leftMax = leftMax;
        node.rightMin = rightMin;
        node.link = static_cast<int32_t>(rightIndex - index);
        node.axis = static_cast<uint8_t>(axis);
        node.faceCount = 0;
    }

    std::vector<Vector3> m_vertices;
    std::vector<CollisionFace> m_source;
    std::vector<CollisionFace> m_faces;
    std::vector<CollisionMeshNode> m_nodes;
    std::vector<void*> m_blocks;
};

}  // namespace testsupport
