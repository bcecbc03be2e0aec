// Writes the render data the material and mesh readers take: material
// records (type-10 sections whose pointer slots are fix-ups: the slot blocks,
// bindings and constants into the record itself, the shader libraries by
// resource id), vertex layout records, and shader-usage lists. The layouts
// are the readers' own headers.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "datagen/archive_writer.h"
#include "datagen/res_writer.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/vertex_layout.h"
#include "render/layer/demo_render_items.h"

namespace datagen {

struct MaterialSlotSpec {
    uint32_t word = 0;
    std::vector<qel::MaterialSlotEntry> entries;
};

struct MaterialSpec {
    uint32_t id = 0;
    std::array<std::optional<MaterialSlotSpec>, qel::MaterialRecord::kSlotCount> slots;
    // Shader library resource ids (section type 9); 0 for none.
    uint32_t depthLib = 0, shadowLib = 0, colorLib = 0, vertexLib = 0;
    int32_t blendMode = 0;
    uint32_t detailMode = 0, flags = 0, passWord = 0, extraBlendMode = 0;
    uint8_t alphaRef = 0;
    uint8_t groupBindings = 0, fixedBindings = 0, globalBindings = 0;
    std::vector<qel::MaterialTextureBinding> bindings;  // as many as the three counts say
    std::vector<std::array<float, 4>> pixelConstants, vertexConstants;
    uint8_t instancePixelFirst = 0, instancePixelCount = 0, instanceVertexFirst = 0, instanceVertexCount = 0;
    std::array<uint32_t, 11> stencil{};
};

// The record, its arrays after it, and its fix-ups.
ResSectionSpec BuildMaterialSection(const MaterialSpec& spec);

// One slot entry: an attribute key, usage code, default values; no fallback.
qel::MaterialSlotEntry SlotEntry(qel::VertexAttribute attribute, uint16_t usage, std::array<float, 4> defaults = {},
                                 uint8_t modeMask = 0, uint32_t fallback = qel::MaterialSlotEntry::kNoFallback);

// A vertex layout record: the header (hash 0: finalised when loaded, stride
// `stride` or 0 to compute) and the elements.
Bytes BuildVertexLayoutRecord(const std::vector<qel::VertexLayoutElement>& elements, uint8_t stride = 0);

// A shader-usage list: per family id the mask numbers it is drawn with.
Bytes BuildShaderUsageList(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& families);

}  // namespace datagen

namespace datagen {

// The demo "shaderlib" bank: a vs_3_0 vertex library (variants 0 and 0x20,
// passing the world position on in texcoord 1), a ps_3_0 pixel library
// (variants 0-7, the texture's colour, unlit), a lit ps_3_0 pixel library
// (variants 0-7: the texture's colour times the sum of the light set's
// colours times their falloff), and an opaque lit material using the vertex
// and lit pixel libraries with one slot block (Position, Texcoord1, Color1
// defaulting to white) and one per-group texture binding (slot 1, sampler 0).
// The unlit pixel library serves the demo terrain, which draws without lights.
inline constexpr uint32_t kDemoVertexLibraryId = 0x5E000100;
inline constexpr uint32_t kDemoPixelLibraryId = 0x5E000101;
inline constexpr uint32_t kDemoMaterialId = 0x5E000200;
inline constexpr uint32_t kDemoVertexFamily = 0x5E001000;
inline constexpr uint32_t kDemoPixelFamily = 0x5E001002;
inline constexpr uint32_t kDemoLitPixelLibraryId = demo_render::kLitPixelLibrary;
// The demo material as a shadow caster (the same, with pass-word bit 30).
inline constexpr uint32_t kDemoCasterMaterialId = demo_render::kCasterMaterial;
inline constexpr uint32_t kDemoLitPixelFamily = 0x5E001006;
// The bank's vertex and pixel library blobs (kind word and table).
Bytes BuildDemoVertexLibrary();
// The same vertex shader as terrain materials ask for it: variants 0x80
// (depth pass) and 0xA0 (colour passes).
inline constexpr uint32_t kDemoTerrainVertexFamily = 0x5E001004;
Bytes BuildDemoTerrainVertexLibrary();
Bytes BuildDemoPixelLibrary();
Bytes BuildDemoLitPixelLibrary();
MaterialSpec DemoMaterialSpec();
MaterialSpec DemoCasterMaterialSpec();
// `after`: sections the bank carries after its own (resources that must be
// in before any unit loads).
Bytes BuildDemoShaderLibResFile(const std::vector<ResSectionSpec>& after = {});

}  // namespace datagen
