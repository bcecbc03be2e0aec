// The terrain blob: the one definition of its layout, shared by the terrain
// that resolves it and by tools/datagen's writer.
//
// A terrain resource's data starts with four 32-bit words: word 0 is not read;
// words 1-3 are slots the resource loader relocates (arena offsets, 0 = null):
// the terrain header, the texture reference table and the material reference
// table. A reference table is a u32 count, then that many slots referring to
// loaded resources. Offsets inside the header are relative to the header.
// Resolving rewrites some fields in place (noted per field): what a field
// holds after resolve is always a 32-bit value (an arena offset or a 1-based
// index into the terrain's own side table), never a native pointer.
//
// All fields are little-endian; the structs are read in place on the
// (little-endian) host once the terrain has checked the blob.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qel {

static_assert(std::endian::native == std::endian::little, "terrain rows are read in place");

constexpr uint32_t kTerrainRecordWords = 4;   // not read, header, texture table, material table
constexpr uint32_t kTerrainNoTexture = 0xFFFFFFFFu;
// The group rank takes 10 bits of a draw key.
constexpr uint32_t kTerrainMaxGroups = 1024;

struct TerrainHeader {
    float boundsMin[4];
    float boundsMax[4];
    uint32_t nodes;              // offset of the node array
    uint32_t nodeCount;          // also the length of the draw-list table
    uint32_t groupRows;          // offset of the primitive group rows
    uint32_t groupCount;
    uint32_t formats;            // offset of consecutive vertex layout records (16 + 8 n bytes each)
    uint32_t formatCount;
    uint32_t word38;             // not read
    uint32_t vertexBufferRows;   // offset of the vertex buffer rows
    uint32_t vertexBufferCount;
    uint32_t drawLists;          // offset of the draw-list table: one u32 per node (an offset or 0; Ref32 once resolved)
    uint32_t word48;             // not read
    uint32_t word4C;             // not read
    uint32_t indexData;          // offset of the u16 indices
    uint32_t indexCount;
};
static_assert(offsetof(TerrainHeader, nodes) == 0x20 && offsetof(TerrainHeader, nodeCount) == 0x24 &&
              offsetof(TerrainHeader, groupRows) == 0x28 && offsetof(TerrainHeader, groupCount) == 0x2C &&
              offsetof(TerrainHeader, formats) == 0x30 && offsetof(TerrainHeader, formatCount) == 0x34 &&
              offsetof(TerrainHeader, vertexBufferRows) == 0x3C && offsetof(TerrainHeader, vertexBufferCount) == 0x40 &&
              offsetof(TerrainHeader, drawLists) == 0x44 && offsetof(TerrainHeader, indexData) == 0x50 &&
              offsetof(TerrainHeader, indexCount) == 0x54 && sizeof(TerrainHeader) == 0x58);

struct TerrainNode {
    float centre[4];
    float extents[3];
    uint16_t subtreeSize;   // this node and the nodes after it that belong to its subtree
    uint8_t childCount;     // its children: the first follows it, each next one the previous one's subtree
    uint8_t hasDraws;
};
static_assert(offsetof(TerrainNode, extents) == 16 && offsetof(TerrainNode, subtreeSize) == 28 &&
              offsetof(TerrainNode, hasDraws) == 31 && sizeof(TerrainNode) == 32);

// A node's draw list: this header, then `entryCount` entries.
struct TerrainDrawListHeader {
    uint16_t entryCount;
    uint16_t unused;
};
static_assert(sizeof(TerrainDrawListHeader) == 4);

struct TerrainDrawEntry {
    uint16_t group;        // primitive group index
    uint16_t indexCount;   // whole triangles
    uint32_t firstIndex;
};
static_assert(offsetof(TerrainDrawEntry, firstIndex) == 4 && sizeof(TerrainDrawEntry) == 8);

// Group flag bits.
constexpr uint8_t kTerrainGroupNeverDrawn = 0x2;
constexpr uint8_t kTerrainGroupNoShadow = 0x4;

struct TerrainGroupRow {
    uint32_t material;      // material table index; Ref32 of the material once resolved
    uint32_t vertexBuffer;  // vertex buffer row index
    uint16_t batchId;       // computed at run time
    uint16_t orderRank;     // computed at run time
    uint8_t flags;
    uint8_t unused[3];
    uint32_t textures[4];   // texture table indices (kTerrainNoTexture for none); Ref32 once resolved (0 for none)
};
static_assert(offsetof(TerrainGroupRow, batchId) == 8 && offsetof(TerrainGroupRow, orderRank) == 10 &&
              offsetof(TerrainGroupRow, flags) == 12 && offsetof(TerrainGroupRow, textures) == 16 &&
              sizeof(TerrainGroupRow) == 32);

struct TerrainVertexBufferRow {
    uint32_t vertexData;    // offset of the vertex data; once resolved 1 + the terrain's buffer index (0 = none)
    uint32_t unused;
    uint32_t vertexCount;
    uint32_t format;        // vertex format index; Ref32 of the layout record once resolved
};
static_assert(offsetof(TerrainVertexBufferRow, vertexCount) == 8 && offsetof(TerrainVertexBufferRow, format) == 12 &&
              sizeof(TerrainVertexBufferRow) == 16);

// Vertex layout records inside the blob: 16 bytes (count u16 at byte 8,
// stream-0 stride at byte 10), then 8 bytes per element.
constexpr uint32_t kTerrainLayoutHeaderBytes = 16;
constexpr uint32_t kTerrainLayoutElementBytes = 8;

}  // namespace qel
