/*
 * Packs an occluder's faces, edges, vertices and adjacency lists into one zeroed arena block and
 * links them with 32-bit references. The block is sized up front and then handed out piece by
 * piece, so the size sum and the sequence of takes must change together. The references point into
 * that block, so data is usable only while the object lives. The box builder derives its mesh from
 * a centre and half extents and passes it to the same constructor.
 */
#include "datagen/arena_occluder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"

namespace datagen {

ArenaOccluder::ArenaOccluder(const std::vector<qel::Vector3>& faces, const std::vector<qel::OccluderEdge>& edges,
                             const std::vector<qel::Vector3>& vertices,
                             const std::vector<std::vector<uint16_t>>& adjacency) {
    size_t adjacencyEdges = 0;
    // The lists are counted first because their entries share the single block allocated below.
    for (const auto& list : adjacency) adjacencyEdges += list.size();
    // Every array starts on a 16-byte boundary: one spare 16 bytes each.
    const size_t size = sizeof(qel::OccluderData) + 16 * (faces.size() + vertices.size()) + 8 * edges.size() +
                        8 * adjacency.size() + 2 * adjacencyEdges + 16 * (adjacency.size() + 8);
    m_block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    std::memset(m_block, 0, size);
    size_t at = 0;
    auto take = [&](size_t bytes) {
        // Rounds the offset up to 16, for example 20 to 32. There are five fixed takes and one per
        // adjacency list, which the spare adjacency.size() + 8 units of 16 bytes cover.
        at = (at + 15) & ~size_t{15};
        uint8_t* p = m_block + at;
        at += bytes;
        return p;
    };
    data = new (take(sizeof(qel::OccluderData))) qel::OccluderData{};
    data->faceCount = static_cast<uint16_t>(faces.size());
    data->edgeCount = static_cast<uint16_t>(edges.size());
    auto* f = reinterpret_cast<qel::CellVector*>(take(16 * faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) f[i] = {{faces[i].x, faces[i].y, faces[i].z, faces[i].w}};
    auto* e = reinterpret_cast<qel::OccluderEdge*>(take(8 * edges.size()));
    std::copy(edges.begin(), edges.end(), e);
    auto* v = reinterpret_cast<qel::CellVector*>(take(16 * vertices.size()));
    qel::Vector3 centre;
    for (size_t i = 0; i < vertices.size(); ++i) {
        v[i] = {{vertices[i].x, vertices[i].y, vertices[i].z, 1.0f}};
        // Adds up the mean of the vertices; with no vertices the loop, and so the division, never
        // runs.
        centre = centre + vertices[i] * (1.0f / static_cast<float>(vertices.size()));
    }
    auto* adj = reinterpret_cast<qel::OccluderVertexEdges*>(take(8 * adjacency.size()));
    for (size_t i = 0; i < adjacency.size(); ++i) {
        auto* list = reinterpret_cast<uint16_t*>(take(2 * adjacency[i].size()));
        std::copy(adjacency[i].begin(), adjacency[i].end(), list);
        adj[i].count = static_cast<uint32_t>(adjacency[i].size());
        adj[i].edges = qel::Ref32<uint16_t>(list);
    }
    data->faces = qel::Ref32<qel::CellVector>(f);
    data->edges = qel::Ref32<qel::OccluderEdge>(e);
    data->vertices = qel::Ref32<qel::CellVector>(v);
    data->adjacency = qel::Ref32<qel::OccluderVertexEdges>(adj);
    data->centre[0] = centre.x, data->centre[1] = centre.y, data->centre[2] = centre.z;
}

// Frees the header, arrays and lists together, as they all lie in this block.
ArenaOccluder::~ArenaOccluder() { qel::GetDefaultAllocator()->Free(m_block); }

std::unique_ptr<ArenaOccluder> ArenaBoxOccluder(const qel::Vector3& centre, const qel::Vector3& half) {
    std::vector<qel::Vector3> faces(6), vertices(8);
    const float c[3] = {centre.x, centre.y, centre.z}, h[3] = {half.x, half.y, half.z};
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s) {
            float n[3] = {0, 0, 0};
            n[a] = s ? 1.0f : -1.0f;
            // The plane distance is the normal times a point on the face: for centre 5 and half 2
            // the high side has 5 + 2 = 7 and the low side -5 + 2 = -3, which is the plane at 3.
            faces[2 * a + s] = qel::Vector3(n[0], n[1], n[2], n[a] * c[a] + h[a]);
        }
    for (int v = 0; v < 8; ++v)
        vertices[v] = qel::Vector3(c[0] + (v & 1 ? h[0] : -h[0]), c[1] + (v & 2 ? h[1] : -h[1]),
                                   c[2] + (v & 4 ? h[2] : -h[2]));
    std::vector<qel::OccluderEdge> edges;
    std::vector<std::vector<uint16_t>> adjacency(8);
    for (int a = 0; a < 3; ++a)
        for (int v = 0; v < 8; ++v) {
            // Takes each edge from its low end only, giving four per axis and twelve in all; w is
            // the high end.
            if ((v >> a) & 1) continue;
            const int b = (a + 1) % 3, cc = (a + 2) % 3, w = v | (1 << a);
            qel::OccluderEdge e{};
            // The two faces that meet at the edge lie on the other two axes, on the sides v is on.
            e.face[0] = static_cast<uint16_t>(2 * b + ((v >> b) & 1));
            e.face[1] = static_cast<uint16_t>(2 * cc + ((v >> cc) & 1));
            const bool along = ((v >> b) & 1) == ((v >> cc) & 1);  // e_b x e_c = e_a, signs by side
            // For a = 0, v = 0 has faces 2 and 4, both low, so the edge runs 0 to 1. For v = 2 the
            // faces are 3 and 4, the cross product flips, and it runs 3 to 2.
            e.vertex[0] = static_cast<uint16_t>(along ? v : w);
            e.vertex[1] = static_cast<uint16_t>(along ? w : v);
            // The edge's index is the list size before the push below, so both ends must be
            // recorded first.
            adjacency[v].push_back(static_cast<uint16_t>(edges.size()));
            adjacency[w].push_back(static_cast<uint16_t>(edges.size()));
            edges.push_back(e);
        }
    return std::make_unique<ArenaOccluder>(faces, edges, vertices, adjacency);
}

}  // namespace datagen
