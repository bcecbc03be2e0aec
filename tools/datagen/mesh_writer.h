// Writes render-model resources: the four record slots, the texture and
// material reference tables, the "Mesh" header, its group and vertex rows,
// the vertex layout records, vertex data, bone palettes, the bone table and
// the indices (layout in render/backend/formats/mesh_format.h).
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/render_blob_writer.h"
#include "datagen/res_writer.h"
#include "render/layer/demo_render_items.h"
#include "render/backend/formats/mesh_format.h"

namespace datagen {

struct MeshGroupSpec {
    float centre[4] = {};
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;
    uint32_t flags = 0;
    uint32_t materialId = 0;
    uint32_t sortKey = 0;
    uint32_t material = 0;  // index into the material table
    uint32_t textures[4] = {qel::kMeshNoTexture, qel::kMeshNoTexture, qel::kMeshNoTexture, qel::kMeshNoTexture};
};

// One level of detail; its groups follow the previous level's.
struct MeshRowSpec {
    float nearDistance = 0.0f;
    float farDistance = 1.0e9f;
    uint32_t groupCount = 0;
    uint8_t stride = 0;
    uint32_t vertexCount = 0;
    Bytes vertices;                    // vertexCount x stride bytes (zeros when shorter)
    std::vector<uint8_t> elements;     // the layout's 8-byte elements, as they are
    std::vector<uint32_t> palette;     // skinned meshes
};

struct MeshSpec {
    uint32_t flags = 0;
    int32_t kind = 0;
    float sphereCentre[4] = {};
    float sphereRadius = 1.0f;
    float boxMin[4] = {};
    float boxMax[4] = {};
    float sortBias = 0.0f;
    std::vector<MeshGroupSpec> groups;
    std::vector<MeshRowSpec> rows;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> bones;       // skinned meshes
    uint32_t extraWord = 0;            // record slot 3, as it is
    // The model data's first two words: the flag word its instances answer
    // (bit 31 lit, bit 30 casts shadows, bit 0 own lighting point) and the
    // second flag word.
    uint32_t modelFlags[2] = {0, 0};
    // The float the model reports (its third word; 0: none).
    float modelScalar = 0.0f;
    // Resource ids the reference tables name (textures: render resources of
    // type 12; materials: type 10).
    std::vector<uint32_t> textureIds;
    std::vector<uint32_t> materialIds;
};

// The data and where its parts are (render_blob_writer.h).
using MeshBlob = RenderBlob;
MeshBlob BuildMeshBlob(const MeshSpec& spec);

// A render-resource section (type 12, sub-type 26) with the fixups that
// point the record slots at their parts and the table entries at the
// resources of those ids.
ResSectionSpec BuildMeshSection(const MeshSpec& spec, uint32_t id);

// The demo model: a square of two triangles facing the render layer's
// camera, mesh kind 0, one group using texture `textureId` and material
// `materialId`. Vertices: position (x, y, z), then texture coordinates (u, v).
inline constexpr float kDemoModelDepth = 50.0f;
inline constexpr float kDemoModelHalfSize = 10.0f;
MeshSpec DemoModelSpec(uint32_t textureId, uint32_t materialId);

// The demo model's resource file (in the language folder, depending on the
// "shaderlib" bank for its material): its one-colour A8R8G8B8 texture and
// the model. The ids are the render layer's too.
inline constexpr const char* kDemoModelFile = demo_render::kModelFile;
inline constexpr uint32_t kDemoModelTextureId = demo_render::kModelTexture;
inline constexpr uint32_t kDemoModelId = demo_render::kModel;
// The quarter-size shadow caster drawn with the demo model (the same square
// with the casting demo material; the render layer scales it).
inline constexpr uint32_t kDemoCasterModelId = demo_render::kCasterModel;
inline constexpr uint32_t kDemoModelTextureColor = 0xFF8090A0u;
Bytes BuildDemoModelResFile();

// "demo_square" (object kDemoSquareObjectId): an object whose one model is
// the demo model, lit (its own copy, with its texture, in the object's file),
// drawn through its instances' drawables; distance LOD on with a near LOD
// distance of 5000 and no LOD models.
inline constexpr uint32_t kDemoSquareTextureId = 0x0730;
inline constexpr uint32_t kDemoSquareModelId = 0x0731;
inline constexpr const char* kDemoSquareFile = "demo_square.res";
Bytes BuildDemoSquareResFile(uint16_t objectId);

// The start unit's unit object: its own copy of the demo model with its
// texture, which the shader library carries so that the model is in before
// the unit streams in and the unit object gets its entity then.
inline constexpr uint32_t kDemoUnitObjectTextureId = 0x0732;
inline constexpr uint32_t kDemoUnitObjectModelId = 0x0733;
std::vector<ResSectionSpec> DemoUnitObjectSections();

}  // namespace datagen
