/*
 * Looks up terrain heights in raw level bytes. TERRAIN_GetHeightAt turns a point into grid
 * coordinates, follows the header to a block, the block to a cell and the cell to a sample, and
 * stops with kTerrainNoHeight at the first step that fails. TERRAIN_GetHighestHeightAt asks it for
 * one terrain and then for the list that TERRAIN_SetLoadedTerrains filled; that list keeps
 * pointers, so the terrains must outlive their place in it.
 */
#include "instance/model/terrain_height.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<const TerrainHeightData*> s_loaded;

// The 32-bit word at `offset`, when four bytes lie there.
bool Word(const TerrainHeightData& t, uint64_t offset, uint32_t& out) {
    if (offset + 4 > t.size) return false;
    std::memcpy(&out, t.bytes + offset, 4);
    return true;
}

}  // namespace

void TERRAIN_SetLoadedTerrains(const TerrainHeightData* const* terrains, int32_t count) {
    s_loaded.clear();
    for (int32_t i = 0; terrains != nullptr && i < count; ++i) s_loaded.push_back(terrains[i]);
}

int32_t TERRAIN_GetHeightAt(const TerrainHeightData* terrain, const qel::Vector3& point) {
    if (terrain == nullptr || terrain->bytes == nullptr || terrain->size < sizeof(TerrainHeightHeader))
        return kTerrainNoHeight;
    TerrainHeightHeader header;
    std::memcpy(header.origin, terrain->bytes, sizeof header.origin);
    // Casting a NaN or an out-of-range float to an integer is undefined, so such points are turned
    // away first.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || std::fabs(point.x) > 1.0e9f || std::fabs(point.y) > 1.0e9f)
        return kTerrainNoHeight;
    const int64_t x = static_cast<int64_t>(point.x) - header.origin[0] + kTerrainHalfExtent;
    const int64_t y = static_cast<int64_t>(point.y) - header.origin[1] + kTerrainHalfExtent;
    if (x < 0 || y < 0 || x >= kTerrainExtent || y >= kTerrainExtent) return kTerrainNoHeight;
    // The coordinate's bits pick each level: x = 0x12345 gives block 2 (x >> 15), cell 4 and
    // sample 3.
    const auto block = static_cast<uint32_t>((y >> 15) * kTerrainBlocksPerSide + (x >> 15));
    uint32_t blockAt = 0;
    if (!Word(*terrain, offsetof(TerrainHeightHeader, blocks) + 4ull * block, blockAt) || blockAt == 0)
        return kTerrainNoHeight;
    if (static_cast<uint64_t>(blockAt) + sizeof(TerrainHeightBlock) > terrain->size) return kTerrainNoHeight;
    const auto cell = static_cast<uint32_t>(((y >> 11) & 15) * kTerrainCellsPerSide + ((x >> 11) & 15));
    uint32_t cellAt = 0;
    if (!Word(*terrain, static_cast<uint64_t>(blockAt) + 4ull * cell, cellAt) || cellAt == 0) return kTerrainNoHeight;
    if (static_cast<uint64_t>(cellAt) + sizeof(TerrainHeightCell) > terrain->size) return kTerrainNoHeight;
    int32_t word;
    std::memcpy(&word, terrain->bytes + cellAt, sizeof word);
    const int32_t base = word >> 8;
    // A flat cell's samples are not read, though the bounds test above still asks for the whole
    // cell.
    if (word & kTerrainCellFlat) return base + header.origin[2];
    const auto sample = static_cast<uint32_t>(((y >> 8) & 7) * kTerrainSamplesPerSide + ((x >> 8) & 7));
    int16_t value;
    std::memcpy(&value, terrain->bytes + cellAt + offsetof(TerrainHeightCell, samples) + 2u * sample, sizeof value);
    if (value == kTerrainNoSample) return kTerrainNoHeight;
    return value + base + header.origin[2];
}

int32_t TERRAIN_GetHighestHeightAt(const TerrainHeightData* terrain, const qel::Vector3& point) {
    int32_t height = terrain != nullptr ? TERRAIN_GetHeightAt(terrain, point) : kTerrainNoHeight;
    for (const TerrainHeightData* other : s_loaded) {
        if (other == terrain) continue;
        const int32_t h = TERRAIN_GetHeightAt(other, point);
        if (h > height) height = h;
        // The first other terrain with a height ends the search, even when that height is lower
        // than the one held.
        if (h != kTerrainNoHeight) break;
    }
    return height;
}
