// A small region graph in the arena for the propagation tests.
#pragma once
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/memory/ref32.h"
#include "data/stream/level_record.h"
#include "sound/sound_propagation.h"

// A unit's graph in one arena block: regions A (0, 0, 0), B (200, 0, 0) and C
// (-400, 0, 0), radius 100 each; `parallel` portals lead from A to B (and one
// back), none reaches C.
class Graph {
public:
    explicit Graph(int parallel) {
        m_block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kBytes, qel::kMemTagMisc));
        std::memset(m_block, 0, kBytes);
        regions = reinterpret_cast<LevelSoundRegion*>(m_block);
        portals = reinterpret_cast<LevelSoundPortal*>(m_block + 3 * sizeof(LevelSoundRegion));
        float* rows = reinterpret_cast<float*>(m_block + 3 * sizeof(LevelSoundRegion) + 8 * sizeof(LevelSoundPortal));
        const float centres[3] = {0.0f, 200.0f, -400.0f};
        for (int r = 0; r < 3; ++r) {
            regions[r].centre[0] = centres[r];
            regions[r].radius = 100.0f;
        }
        regions[0].firstPortal = 0;
        regions[0].portalCount = static_cast<uint32_t>(parallel);
        regions[1].firstPortal = static_cast<uint32_t>(parallel);
        regions[1].portalCount = 1;
        for (int p = 0; p < parallel; ++p) {
            LevelSoundPortal& portal = portals[p];
            portal.plane[0] = 1.0f;
            portal.plane[3] = -100.0f;   // x = 100
            portal.point[0] = 100.0f;
            portal.point[1] = 20.0f * static_cast<float>(p);
            portal.targetRegion = 1;
            portal.portalId = 10 + p;
            portal.distances = qel::Ref32<float>(rows);
            portal.distanceCount = 1;
            *rows++ = 0.0f;
        }
        LevelSoundPortal& back = portals[parallel];
        back.plane[0] = -1.0f;
        back.plane[3] = 100.0f;
        back.point[0] = 100.0f;
        back.targetRegion = 0;
        back.distances = qel::Ref32<float>(rows);
        back.distanceCount = static_cast<uint32_t>(parallel);
        unit.key = 3;
        unit.regions = regions;
        unit.regionCount = 3;
        unit.portals = portals;
        unit.portalCount = parallel + 1;
    }
    ~Graph() { qel::GetDefaultAllocator()->Free(m_block); }
    // Gives portal `p` a square opening on its plane (x = 100) around its
    // point, `half` to each side in y and z.
    void Open(int p, float half) {
        auto* square = reinterpret_cast<float*>(m_block + 2048 + 48 * p);
        const float y = portals[p].point[1];
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (int i = 0; i < 4; ++i) {
            square[3 * i] = 100.0f;
            square[3 * i + 1] = y + corners[i][0];
            square[3 * i + 2] = corners[i][1];
        }
        portals[p].polygon = qel::Ref32<float>(square);
        portals[p].polygonCount = 4;
    }
    uint32_t Begin() const { return qel::ArenaOffsetOf(m_block); }
    static constexpr uint32_t kBytes = 4096;

    LevelSoundRegion* regions;
    LevelSoundPortal* portals;
    PropagationUnit unit;

private:
    uint8_t* m_block;
};

