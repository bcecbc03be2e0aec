// The "Mesh" blob of render models: the one definition of its layout, shared
// by the model that resolves it and by tools/datagen's writer.
//
// A render-model resource's data starts with four 32-bit slots the resource
// loader relocates (arena offsets, 0 = null): the "Mesh" header, the texture
// reference table, the material reference table and a word handed out as it
// is. A reference table is a u32 count, then that many slots referring to
// loaded resources. Offsets inside the header and its rows are relative to the
// header; resolving replaces them in place by arena offsets (Ref32 slots).
//
// All fields are little-endian; the structs below are read in place on the
// (little-endian) host once CheckMeshLayout has accepted the blob.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

static_assert(std::endian::native == std::endian::little, "mesh rows are read in place");

constexpr uint32_t kMeshMagic = 0x6873654D;  // "Mesh"
constexpr uint32_t kMeshRecordWords = 4;     // header, texture table, material table, extra word

// Header flags.
enum MeshFlags : uint32_t {
    kMeshSkinned = 0x1,        // bone table and per-row bone palettes
    kMeshForeground = 0x2,     // foreground depth range; never a shadow caster
    kMeshNoColor = 0x40,       // not drawn in the colour passes
    kMeshNoShadow = 0x80,      // not drawn into shadow maps
    kMeshSortPerGroup = 0x100, // each group sorts by its own centre
};

// Group flags.
enum MeshGroupFlags : uint32_t {
    kGroupNoColor = 0x1,       // not drawn in the colour passes, not captured
    kGroupNoShadow = 0x2,      // never a shadow caster
    kGroupMaskColor = 0x40,    // removes pass bits 31 and 0 from the instance's mask
    kGroupMaskShadow = 0x80,   // removes pass bit 30
};

constexpr int32_t kMeshKindUnusable = -1;
constexpr int32_t kMeshKindMax = 7;
constexpr uint32_t kMeshNoTexture = 0xFFFFFFFFu;

struct MeshHeader {
    uint32_t magic;
    uint32_t flags;
    uint32_t word08;           // not read by the renderer
    uint32_t indexCount;       // 16-bit indices; 0 = no index buffer
    float sphereCentre[4];
    float boxMin[4];
    float boxMax[4];
    float sphereRadius;
    int32_t kind;              // 0-7; -1 = unusable
    float sortBias;
    uint8_t modelData[32];     // handed out whole (kMeshModelData... below)
    uint32_t groupRows;        // offset, then Ref32 once resolved
    uint32_t vertexRows;       // offset, then Ref32 once resolved
    uint32_t boneTable;        // offset: one u32 bone id per bone
    uint32_t indexData;        // offset: u16 indices
    uint16_t groupCount;
    uint16_t rowCount;
    uint16_t boneCount;
    uint16_t pad;
};
static_assert(offsetof(MeshHeader, indexCount) == 0x0C && offsetof(MeshHeader, sphereCentre) == 0x10 &&
              offsetof(MeshHeader, boxMin) == 0x20 && offsetof(MeshHeader, boxMax) == 0x30 &&
              offsetof(MeshHeader, sphereRadius) == 0x40 && offsetof(MeshHeader, kind) == 0x44 &&
              offsetof(MeshHeader, sortBias) == 0x48 && offsetof(MeshHeader, modelData) == 0x4C &&
              offsetof(MeshHeader, groupRows) == 0x6C && offsetof(MeshHeader, vertexRows) == 0x70 &&
              offsetof(MeshHeader, boneTable) == 0x74 && offsetof(MeshHeader, indexData) == 0x78 &&
              offsetof(MeshHeader, groupCount) == 0x7C && offsetof(MeshHeader, rowCount) == 0x7E &&
              offsetof(MeshHeader, boneCount) == 0x80 && sizeof(MeshHeader) == 0x84);
// Words of the model data block: the flag word at 0 (bit 31 lit, bit 30
// casts shadows, bit 0 lit at its own point), the second flag word at 4, and
// at 8 the float the model reports to its users (the rope ribbon takes it
// as its texture length; 0: the model reports none).
constexpr uint32_t kMeshModelDataFlags = 0;
constexpr uint32_t kMeshModelDataSecondFlags = 4;
constexpr uint32_t kMeshModelDataScalar = 8;
// The bytes a header needs in the data (the last field ends at 0x82).
constexpr uint32_t kMeshHeaderBytes = 0x82;

struct MeshGroupRow {
    float centre[4];           // model space; used with kMeshSortPerGroup
    uint32_t firstIndex;
    uint32_t triangleCount;
    uint32_t captureCount;     // handed to the triangle capture only
    uint32_t flags;
    uint32_t materialId;       // 0 = the material's own id
    uint32_t sortKey;
    uint32_t material;         // index into the material table, then Ref32
    uint32_t textures[4];      // indices into the texture table (kMeshNoTexture), then Ref32
    uint32_t word3C;           // not read by the renderer
};
static_assert(offsetof(MeshGroupRow, firstIndex) == 0x10 && offsetof(MeshGroupRow, flags) == 0x1C &&
              offsetof(MeshGroupRow, materialId) == 0x20 && offsetof(MeshGroupRow, sortKey) == 0x24 &&
              offsetof(MeshGroupRow, material) == 0x28 && offsetof(MeshGroupRow, textures) == 0x2C &&
              offsetof(MeshGroupRow, word3C) == 0x3C && sizeof(MeshGroupRow) == 64);

// One level of detail.
struct MeshVertexRow {
    float nearDistance;
    float farDistance;
    uint32_t groupCount;       // this level's groups follow the previous level's
    uint16_t paletteSize;      // bone palette entries (skinned)
    uint16_t pad;
    uint32_t palette;          // offset of u32 bone indices (skinned), then Ref32
    uint32_t vertexData;       // offset, then Ref32
    uint32_t vertexBuffer;     // run time: 1 + the model's buffer index, 0 = none
    uint8_t word1C[8];         // not read by the renderer
    uint32_t layout;           // offset of the vertex layout record, then Ref32
    uint32_t vertexCount;
    uint8_t word2C[8];         // not read by the renderer
};
static_assert(offsetof(MeshVertexRow, groupCount) == 0x08 && offsetof(MeshVertexRow, paletteSize) == 0x0C &&
              offsetof(MeshVertexRow, palette) == 0x10 && offsetof(MeshVertexRow, vertexData) == 0x14 &&
              offsetof(MeshVertexRow, vertexBuffer) == 0x18 && offsetof(MeshVertexRow, layout) == 0x24 &&
              offsetof(MeshVertexRow, vertexCount) == 0x28 && sizeof(MeshVertexRow) == 52);

// The vertex layout record a row names: 16 bytes (u16 element count at 8,
// stride at byte 10), then 8 bytes per element.
constexpr uint32_t kMeshLayoutHeaderBytes = 16;
constexpr uint32_t kMeshLayoutElementBytes = 8;
constexpr uint32_t kMeshLayoutStrideByte = 10;

enum class MeshVerdict {
    kUsable,
    kUnusable,  // drawable data that cannot be drawn safely: the model keeps kind -1
    kCorrupt,   // the rows or data do not fit the resource: the loader's fatal path
};

// The parts resolving rewrites in place, as [begin, end) positions in the
// data: the header, the group rows and the vertex rows.
struct MeshRewrittenAreas {
    uint64_t begin[3] = {};
    uint64_t end[3] = {};
    // Whether [begin, end) touches none of them.
    bool Clear(uint64_t begin, uint64_t end) const;
};

// Checks an unresolved header at `headerPos` of `data` (`size` bytes): every
// row, table and data area it names must lie inside the data, the per-row
// group counts must not exceed the group count, and (for a usable verdict)
// every stride is non-zero, the kind lies in -1..7 and every group's indices
// stay inside the index data and below its row's vertex count. A kind of -1
// is accepted without looking further. Nothing the model reads may overlap
// what resolving rewrites (the rewritten parts not each other either), so
// what was checked is what is read afterwards. `why` gets the first fault;
// `areas` (optional) the rewritten parts.
MeshVerdict CheckMeshLayout(const uint8_t* data, uint32_t size, uint32_t headerPos, std::string* why,
                            MeshRewrittenAreas* areas = nullptr);

// Whether `count` items of `itemSize` bytes at `offset` lie inside `size`
// bytes (no wrap-around).
inline bool MeshRangeFits(uint64_t offset, uint64_t count, uint64_t itemSize, uint64_t size) {
    return offset <= size && count * itemSize <= size - offset;
}

}  // namespace qel
