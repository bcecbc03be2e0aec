/*
 * Serialises a mesh description into one byte buffer, wraps it as a resource section, and uses
 * that to make the demo resources. The buffer grows front to back: record slots and reference
 * tables, the header, group rows, vertex rows, then layouts, vertices, palettes, bones and
 * indices. Positions within the mesh are stored as byte offsets from the header, so the header and
 * vertex rows are filled in only once the data they point to has been appended. The demo functions
 * share one square and vary its ids, material and lighting flag, so changing that square changes
 * every demo model built here.
 */
#include "datagen/mesh_writer.h"

#include "datagen/material_writer.h"
#include "datagen/object_writer.h"
#include "datagen/render_blob_writer.h"
#include "datagen/texture_writer.h"
#include "render/backend/vertex_layout.h"

#include <cstring>

namespace datagen {

// Header counts come from the vector sizes, and groups, rows and bones are narrowed to 16 bits, so
// each must stay below 65536. Index ranges and per-row group counts are copied as given, without
// being checked against the vectors.
MeshBlob BuildMeshBlob(const MeshSpec& spec) {
    MeshBlob blob = StartRenderBlob(qel::kMeshRecordWords * 4, spec.textureIds, spec.materialIds, 32);
    Bytes& d = blob.data;
    const size_t h = blob.headerPos;
    qel::MeshHeader header{};
    header.magic = qel::kMeshMagic;
    header.flags = spec.flags;
    header.indexCount = static_cast<uint32_t>(spec.indices.size());
    std::memcpy(header.sphereCentre, spec.sphereCentre, sizeof header.sphereCentre);
    std::memcpy(header.boxMin, spec.boxMin, sizeof header.boxMin);
    std::memcpy(header.boxMax, spec.boxMax, sizeof header.boxMax);
    header.sphereRadius = spec.sphereRadius;
    header.kind = spec.kind;
    header.sortBias = spec.sortBias;
    std::memcpy(header.modelData + qel::kMeshModelDataFlags, spec.modelFlags, sizeof spec.modelFlags);
    std::memcpy(header.modelData + qel::kMeshModelDataScalar, &spec.modelScalar, sizeof spec.modelScalar);
    header.groupCount = static_cast<uint16_t>(spec.groups.size());
    header.rowCount = static_cast<uint16_t>(spec.rows.size());
    header.boneCount = static_cast<uint16_t>(spec.bones.size());
    // Reserves the header's bytes so that the group rows start directly behind it; the finished
    // header is copied over them at the end.
    d.resize(h + sizeof header);

    // Converts a buffer position to an offset from the header: with the header at 96, data at 352
    // is stored as 256.
    auto rel = [&](size_t at) { return static_cast<uint32_t>(at - h); };
    header.groupRows = rel(d.size());
    for (const MeshGroupSpec& g : spec.groups) {
        qel::MeshGroupRow row{};
        std::memcpy(row.centre, g.centre, sizeof row.centre);
        row.firstIndex = g.firstIndex;
        row.triangleCount = g.triangleCount;
        // The spec carries no capture count of its own, so the row repeats the triangle count.
        row.captureCount = g.triangleCount;
        row.flags = g.flags;
        row.materialId = g.materialId;
        row.sortKey = g.sortKey;
        row.material = g.material;
        std::memcpy(row.textures, g.textures, sizeof row.textures);
        AppendBytes(d, &row, sizeof row);
    }
    const size_t rowsAt = d.size();
    header.vertexRows = rel(rowsAt);
    // The whole row table is reserved before any row's data is appended, which keeps the rows
    // contiguous: row r sits at rowsAt + r * sizeof row. Appending can reallocate the buffer, so
    // positions are kept here, not pointers.
    d.resize(rowsAt + sizeof(qel::MeshVertexRow) * spec.rows.size());
    for (size_t r = 0; r < spec.rows.size(); ++r) {
        const MeshRowSpec& s = spec.rows[r];
        qel::MeshVertexRow row{};
        row.nearDistance = s.nearDistance;
        row.farDistance = s.farDistance;
        row.groupCount = s.groupCount;
        row.vertexCount = s.vertexCount;
        uint8_t layout[qel::kMeshLayoutHeaderBytes] = {};
        // The element count is derived from the byte length, so two 8-byte elements (16 bytes)
        // give 2. It goes at byte 8 of an otherwise zeroed layout header.
        const uint16_t elements = static_cast<uint16_t>(s.elements.size() / qel::kMeshLayoutElementBytes);
        std::memcpy(layout + 8, &elements, 2);
        layout[qel::kMeshLayoutStrideByte] = s.stride;
        row.layout = rel(AppendBytes(d, layout, sizeof layout, 16));
        if (!s.elements.empty()) AppendBytes(d, s.elements.data(), s.elements.size());
        Bytes vertices = s.vertices;
        // Forces the data to exactly vertexCount x stride bytes: shorter input gains zeros and
        // longer input is cut. Widening to size_t first keeps the product from wrapping at 32
        // bits.
        vertices.resize(size_t{s.vertexCount} * s.stride);
        // A row without vertices still gets an offset, namely the current end of the buffer. An
        // empty palette differs: its offset stays 0.
        row.vertexData = rel(vertices.empty() ? d.size() : AppendBytes(d, vertices.data(), vertices.size(), 16));
        row.paletteSize = static_cast<uint16_t>(s.palette.size());
        if (!s.palette.empty()) row.palette = rel(AppendBytes(d, s.palette.data(), s.palette.size() * 4));
        PutBytes(d, rowsAt + r * sizeof row, &row, sizeof row);
    }
    if (!spec.bones.empty()) header.boneTable = rel(AppendBytes(d, spec.bones.data(), spec.bones.size() * 4));
    header.indexData = rel(spec.indices.empty() ? d.size() : AppendBytes(d, spec.indices.data(), spec.indices.size() * 2));
    // Rounds the buffer up to whole 32-bit words, since an odd number of 16-bit indices can end
    // halfway: 6 bytes become 8.
    d.resize((d.size() + 3) / 4 * 4);
    // Every offset and count is final here, so the header can be written into its reserved place.
    PutBytes(d, h, &header, sizeof header);

    PutRenderBlobSlots(blob, 0);
    // Byte 12 is the fourth 32-bit word, slot 3. It is written after the general slot call so that
    // the caller's value is the one that stays.
    PutWord(d, 12, spec.extraWord);
    return blob;
}

// The reference counts must come from the same spec as the blob, because the tables inside it were
// sized from those id lists.
ResSectionSpec BuildMeshSection(const MeshSpec& spec, uint32_t id) {
    return BuildRenderBlobSection(BuildMeshBlob(spec), 26, id, 0, spec.textureIds.size(), spec.materialIds.size());
}

MeshSpec DemoModelSpec(uint32_t textureId, uint32_t materialId) {
    MeshSpec spec;
    spec.kind = 0;
    // In the demo view's axes (the eye at the origin looking along +z; its
    // instances face along the view) the square stands kDemoModelDepth before
    // the eye, 2 x kDemoModelHalfSize wide,
    // so it covers the middle of the view and leaves the corners clear.
    const float half = kDemoModelHalfSize, z = kDemoModelDepth;
    spec.sphereCentre[2] = z;
    // Slightly more than the square root of 2, so the sphere reaches the corners: a half size of
    // 10 gives 14.143 against a corner distance of about 14.142.
    spec.sphereRadius = half * 1.4143f;
    spec.boxMin[0] = spec.boxMin[1] = -half;
    spec.boxMax[0] = spec.boxMax[1] = half;
    spec.boxMin[2] = spec.boxMax[2] = z;
    spec.textureIds = {textureId};
    spec.materialIds = {materialId};
    MeshGroupSpec group;
    group.centre[2] = z;
    group.triangleCount = 2;
    // Index into textureIds, not a resource id; the other three entries keep their no-texture
    // value. The material index likewise stays at its default 0, the only entry of materialIds.
    group.textures[0] = 0;
    spec.groups = {group};
    MeshRowSpec row;
    row.groupCount = 1;
    row.stride = 20;
    row.vertexCount = 4;
    // Order is bottom left, bottom right, top right, top left, with v growing downwards. Each
    // vertex is five floats, matching the stride of 20, and the index list depends on this order.
    const float vertices[4][5] = {
        {-half, -half, z, 0.0f, 1.0f}, {half, -half, z, 1.0f, 1.0f},
        {half, half, z, 1.0f, 0.0f}, {-half, half, z, 0.0f, 0.0f}};
    row.vertices.resize(sizeof vertices);
    std::memcpy(row.vertices.data(), vertices, sizeof vertices);
    // Position (three floats) and texture coordinates (two).
    const qel::VertexLayoutElement elements[2] = {{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0},
                                                  {qel::VertexAttributeKey(qel::kAttrTexcoord1), 12, 1, 0}};
    row.elements.resize(sizeof elements);
    std::memcpy(row.elements.data(), elements, sizeof elements);
    spec.rows = {row};
    // Clockwise as the camera sees them: the standard culling keeps them.
    spec.indices = {0, 3, 2, 0, 2, 1};
    return spec;
}

namespace {
// The demo model's one-colour texture under `id`.
ResSectionSpec DemoModelTexture(uint32_t id) {
    ResSectionSpec texture;
    texture.type = kTextureSectionType;
    texture.subType = kTextureSectionSubType;
    texture.id = id;
    texture.data = BuildSolidTexture(4, 4, kDemoModelTextureColor);
    return texture;
}
}  // namespace

Bytes BuildDemoModelResFile() {
    ResFileSpec file;
    file.dependencies = {"shaderlib"};
    file.sections = {DemoModelTexture(kDemoModelTextureId), BuildMeshSection(DemoModelSpec(kDemoModelTextureId, kDemoMaterialId), kDemoModelId),
                     BuildMeshSection(DemoModelSpec(kDemoModelTextureId, kDemoCasterMaterialId), kDemoCasterModelId)};
    return BuildResFile(file);
}

std::vector<ResSectionSpec> DemoUnitObjectSections() {
    return {DemoModelTexture(kDemoUnitObjectTextureId),
            BuildMeshSection(DemoModelSpec(kDemoUnitObjectTextureId, kDemoMaterialId), kDemoUnitObjectModelId)};
}

Bytes BuildDemoSquareResFile(uint16_t objectId) {
    ResFileSpec file;
    file.dependencies = {"shaderlib"};
    MeshSpec square = DemoModelSpec(kDemoSquareTextureId, kDemoMaterialId);
    // The shared square leaves its model flags at zero, so the bit is set on this copy alone
    // before it is serialised.
    square.modelFlags[0] = 0x80000000u;   // lit by the scene's lights
    file.sections = {DemoModelTexture(kDemoSquareTextureId), BuildMeshSection(square, kDemoSquareModelId),
                     BuildObjectSection(objectId, DemoSquareDefinition(kDemoSquareModelId))};
    return BuildResFile(file);
}

}  // namespace datagen
