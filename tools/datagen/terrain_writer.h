// Writes terrain resources: the four words (the last three relocated to the
// header and the two reference tables), the header, nodes, node draw lists,
// primitive group rows, vertex buffer rows, vertex layout records, vertex data
// and indices (layout in render/backend/formats/terrain_format.h).
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/render_blob_writer.h"
#include "datagen/res_writer.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/terrain_callbacks.h"
#include "render/backend/formats/terrain_format.h"
#include "render/backend/vertex_layout.h"

namespace datagen {

struct TerrainNodeSpec {
    float centre[4] = {};
    float extents[3] = {1.0f, 1.0f, 1.0f};
    uint16_t subtreeSize = 1;
    // The node's draw list; a node without entries has none (table word 0).
    std::vector<qel::TerrainDrawEntry> entries;
};

struct TerrainGroupSpec {
    uint32_t material = 0;       // material table index
    uint32_t vertexBuffer = 0;
    uint8_t flags = 0;
    uint32_t textures[4] = {qel::kTerrainNoTexture, qel::kTerrainNoTexture, qel::kTerrainNoTexture,
                            qel::kTerrainNoTexture};
};

struct TerrainBufferSpec {
    uint32_t format = 0;
    uint32_t vertexCount = 0;
    Bytes vertices;              // vertexCount x the format's stride (zeros when shorter)
};

struct TerrainFormatSpec {
    uint8_t stride = 0;
    std::vector<qel::VertexLayoutElement> elements;
};

struct TerrainSpec {
    float boundsMin[4] = {};
    float boundsMax[4] = {};
    std::vector<TerrainNodeSpec> nodes;
    std::vector<TerrainGroupSpec> groups;
    std::vector<TerrainFormatSpec> formats;
    std::vector<TerrainBufferSpec> buffers;
    std::vector<uint16_t> indices;
    // Resource ids the reference tables name (textures: render resources of
    // type 12; materials: type 10).
    std::vector<uint32_t> textureIds;
    std::vector<uint32_t> materialIds;
};

// The data and where its parts are (render_blob_writer.h).
using TerrainBlob = RenderBlob;
TerrainBlob BuildTerrainBlob(const TerrainSpec& spec);

// A render-resource section (type 12, sub-type 24) with the fixups that
// point words 1-3 at their parts and the table entries at the resources of
// those ids.
ResSectionSpec BuildTerrainSection(const TerrainSpec& spec, uint32_t id);

// The demo terrain: one node with one group of material `materialId` and
// texture `textureId`, a quad strip (two quads, four triangles) of positions
// and texture coordinates over x from `left` to `right`, y from `bottom` to
// `top`, at depth z, drawn by two entries over indices 0-5 and 6-11.
TerrainSpec DemoTerrainSpec(uint32_t textureId, uint32_t materialId, float left, float right, float bottom, float top,
                            float z);

// The demo terrain's resources, which the shader library carries (in before
// any unit): a green one-colour texture, the demo vertex shader in
// the variants terrain asks for, a second demo material showing its group
// texture unlit (through that library and the demo pixel library), and the
// demo terrain, which the start unit's cell "main" places. Its strip lies
// where the demo view (60 degrees, 4:3; datagen/demo_view.h) shows the
// middle half of the bottom eighth, at depth 20.
inline constexpr uint32_t kDemoTerrainId = demo_render::kTerrain;
inline constexpr uint32_t kDemoTerrainTextureId = demo_render::kTerrainTexture;
inline constexpr uint32_t kDemoTerrainMaterialId = demo_render::kTerrainMaterial;
inline constexpr uint32_t kDemoTerrainVertexLibraryId = demo_render::kTerrainVertexLibrary;
inline constexpr uint32_t kDemoTerrainColor = 0xFF00FF00u;
inline constexpr float kDemoTerrainDepth = 20.0f;
struct MaterialSpec;
MaterialSpec DemoTerrainMaterialSpec();
std::vector<ResSectionSpec> DemoTerrainSections();

// The demo water terrain, in the shader library after the demo terrain: the
// same strip moved left, over the left quarter of the bottom eighth. The
// start unit's cell "main" places it with a water material (a reflection
// plane, never drawn), so every view registers the plane its reflection pass
// mirrors the world about.
inline constexpr uint32_t kDemoWaterTerrainId = demo_render::kWaterTerrain;
qel::TerrainMaterialRecord DemoWaterTerrainMaterial();

}  // namespace datagen
