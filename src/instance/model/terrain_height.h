// Terrain height fields: a terrain's heights as a 16 x 16 grid of blocks of
// 0x8000 units, each block 16 x 16 cells of 8 x 8 samples 256 units apart.
// The layout is level data read only within its bytes: every offset is
// checked against the data before it is followed, and a missing or truncated
// block or cell gives no height. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

inline constexpr int32_t kTerrainNoHeight = -8000000;
inline constexpr int32_t kTerrainBlocksPerSide = 16;
inline constexpr int32_t kTerrainCellsPerSide = 16;
inline constexpr int32_t kTerrainSamplesPerSide = 8;
inline constexpr int32_t kTerrainHalfExtent = 0x40000;   // added to coordinates relative to the origin
inline constexpr int32_t kTerrainExtent = 0x80000;       // relative coordinates lie in 0 .. 0x7FFFF
inline constexpr int16_t kTerrainNoSample = -0x7FFF;
inline constexpr int32_t kTerrainCellFlat = 0x1;         // bit of a cell's first word

// The height field's header; block and cell offsets count from its start, 0
// for none.
struct TerrainHeightHeader {
    int32_t origin[3];                                       // 0: x and y offset, z added to heights
    uint32_t blocks[kTerrainBlocksPerSide * kTerrainBlocksPerSide];   // 12: by (y block) x 16 + (x block)
};
static_assert(sizeof(TerrainHeightHeader) == 12 + 4 * 256);
struct TerrainHeightBlock {
    uint32_t cells[kTerrainCellsPerSide * kTerrainCellsPerSide];      // by (y cell) x 16 + (x cell)
};
static_assert(sizeof(TerrainHeightBlock) == 1024);
struct TerrainHeightCell {
    int32_t word;                                            // base height << 8 | flags (kTerrainCellFlat)
    int16_t samples[kTerrainSamplesPerSide * kTerrainSamplesPerSide];   // by (y mod 8) x 8 + (x mod 8)
};
static_assert(sizeof(TerrainHeightCell) == 132);
static_assert(offsetof(TerrainHeightCell, samples) == 4);

// One terrain's height data as loaded: its bytes and their count.
struct TerrainHeightData {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// The height under `point` (x, y), or kTerrainNoHeight: outside the terrain,
// a missing or truncated block or cell, or a sample of kTerrainNoSample.
int32_t TERRAIN_GetHeightAt(const TerrainHeightData* terrain, const qel::Vector3& point);
// The height of `terrain` (no height when null), raised by each loaded
// terrain of the world other than it, in order, up to the first that gives a
// height.
int32_t TERRAIN_GetHighestHeightAt(const TerrainHeightData* terrain, const qel::Vector3& point);
// The world's loaded terrains (not owned; null and 0 clear them).
void TERRAIN_SetLoadedTerrains(const TerrainHeightData* const* terrains, int32_t count);
