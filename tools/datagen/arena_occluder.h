// Occluder meshes laid out in the engine arena the way level data lays them
// out, for tests and benchmarks that feed occlusion trees without a level.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/vector.h"
#include "render/scene/cell_group_data.h"

namespace datagen {

class ArenaOccluder {
public:
    // Faces are outward planes (n, d); vertices take w = 1; adjacency[v]
    // lists the edges that meet at vertex v.
    ArenaOccluder(const std::vector<qel::Vector3>& faces, const std::vector<qel::OccluderEdge>& edges,
                  const std::vector<qel::Vector3>& vertices, const std::vector<std::vector<uint16_t>>& adjacency);
    ~ArenaOccluder();
    ArenaOccluder(const ArenaOccluder&) = delete;
    ArenaOccluder& operator=(const ArenaOccluder&) = delete;

    qel::OccluderData* data = nullptr;

private:
    uint8_t* m_block = nullptr;
};

// An axis-aligned box: vertex v has its x, y, z signs from bits 0, 1, 2 and
// face 2a + s is side s (0 low, 1 high) of axis a. Every edge runs along
// cross(first face normal, second face normal), as the silhouette walk wants.
std::unique_ptr<ArenaOccluder> ArenaBoxOccluder(const qel::Vector3& centre, const qel::Vector3& half);

}  // namespace datagen
