/*
 * Lays out terrain blobs and makes the demo's terrain: its texture, vertex library, material and
 * two strips. BuildTerrainBlob turns a TerrainSpec into bytes whose internal references are
 * offsets from the terrain header, and BuildTerrainSection wraps them as a section. For the demo,
 * DemoTerrainSpec lays out a flat strip in view axes, InDemoView moves it into the world, and
 * DemoTerrainSections gathers the results. The move must come before the blob is built, because it
 * edits the vertices, indices and boxes in the spec.
 */
#include "datagen/terrain_writer.h"

#include <array>
#include <cmath>
#include <cstring>

#include "datagen/demo_view.h"
#include "datagen/material_writer.h"
#include "datagen/render_blob_writer.h"
#include "datagen/texture_writer.h"

namespace datagen {

// Reserves room for the header, appends the parts while noting their offsets in a local header,
// and copies that header into place at the end. Tables whose rows point at variable-sized data are
// reserved whole before that data is appended, so their rows stay contiguous.
TerrainBlob BuildTerrainBlob(const TerrainSpec& spec) {
    TerrainBlob blob = StartRenderBlob(qel::kTerrainRecordWords * 4, spec.textureIds, spec.materialIds, 16);
    Bytes& d = blob.data;
    // A position, not a pointer, since the buffer may reallocate as it grows.
    const size_t h = blob.headerPos;
    qel::TerrainHeader header{};
    std::memcpy(header.boundsMin, spec.boundsMin, sizeof header.boundsMin);
    std::memcpy(header.boundsMax, spec.boundsMax, sizeof header.boundsMax);
    header.nodeCount = static_cast<uint32_t>(spec.nodes.size());
    header.groupCount = static_cast<uint32_t>(spec.groups.size());
    header.formatCount = static_cast<uint32_t>(spec.formats.size());
    header.vertexBufferCount = static_cast<uint32_t>(spec.buffers.size());
    header.indexCount = static_cast<uint32_t>(spec.indices.size());
    d.resize(h + sizeof header);
    // Turns a buffer position into an offset from the header: with the header at 64, position 160
    // becomes 96.
    auto rel = [&](size_t at) { return static_cast<uint32_t>(at - h); };

    // Rounds the position up to a multiple of 4, so 101 becomes 104; the resize below fills the
    // gap with zeros.
    header.nodes = rel((d.size() + 3) / 4 * 4);
    d.resize(h + header.nodes);
    for (const TerrainNodeSpec& n : spec.nodes) {
        qel::TerrainNode node{};
        std::memcpy(node.centre, n.centre, sizeof node.centre);
        std::memcpy(node.extents, n.extents, sizeof node.extents);
        // Copied as given, not worked out from the nodes, so the caller must keep it in step with
        // the node order.
        node.subtreeSize = n.subtreeSize;
        node.hasDraws = n.entries.empty() ? 0 : 1;
        AppendBytes(d, &node, sizeof node);
    }
    // Appending no bytes yields the position where the next part starts; the parts below use the
    // same call.
    const size_t tableAt = AppendBytes(d, nullptr, 0);
    header.drawLists = rel(tableAt);
    // One word per node, zero to begin with. A node without entries keeps its zero, matching its
    // hasDraws of 0; a real list can't have offset 0, because the header lies there.
    d.resize(tableAt + 4 * spec.nodes.size());
    for (size_t n = 0; n < spec.nodes.size(); ++n) {
        const auto& entries = spec.nodes[n].entries;
        if (entries.empty()) continue;
        // The entry count is stored in 16 bits, so a node can hold at most 65,535 entries.
        const qel::TerrainDrawListHeader list{static_cast<uint16_t>(entries.size()), 0};
        const size_t at = AppendBytes(d, &list, sizeof list);
        AppendBytes(d, entries.data(), entries.size() * sizeof(qel::TerrainDrawEntry));
        PutWord(d, tableAt + 4 * n, rel(at));
    }
    header.groupRows = rel(AppendBytes(d, nullptr, 0));
    for (const TerrainGroupSpec& g : spec.groups) {
        qel::TerrainGroupRow row{};
        row.material = g.material;
        row.vertexBuffer = g.vertexBuffer;
        row.flags = g.flags;
        std::memcpy(row.textures, g.textures, sizeof row.textures);
        AppendBytes(d, &row, sizeof row);
    }
    header.formats = rel(AppendBytes(d, nullptr, 0, 8));
    // Kept by format number for sizing the vertex data below.
    std::vector<uint8_t> strides;
    for (const TerrainFormatSpec& f : spec.formats) {
        qel::VertexLayout layout{};
        layout.count = static_cast<uint16_t>(f.elements.size());
        layout.stride0 = f.stride;
        AppendBytes(d, &layout, sizeof layout);
        // The elements follow their own layout header, so where a format begins depends on the
        // element counts of the formats before it.
        if (!f.elements.empty()) AppendBytes(d, f.elements.data(), f.elements.size() * sizeof(qel::VertexLayoutElement));
        strides.push_back(f.stride);
    }
    const size_t rowsAt = AppendBytes(d, nullptr, 0);
    header.vertexBufferRows = rel(rowsAt);
    d.resize(rowsAt + sizeof(qel::TerrainVertexBufferRow) * spec.buffers.size());
    for (size_t b = 0; b < spec.buffers.size(); ++b) {
        const TerrainBufferSpec& s = spec.buffers[b];
        qel::TerrainVertexBufferRow row{};
        row.vertexCount = s.vertexCount;
        row.format = s.format;
        Bytes vertices = s.vertices;
        const uint8_t stride = s.format < strides.size() ? strides[s.format] : 0;
        // Makes the data exactly count times stride, for example 6 * 20 = 120 bytes: shorter input
        // is filled with zeros, longer input is cut. A format number outside the list gives stride
        // 0 and so no data.
        vertices.resize(size_t{s.vertexCount} * stride);
        // Vertex data is appended with alignment 16. An empty buffer adds nothing and records the
        // current end.
        row.vertexData = rel(vertices.empty() ? d.size() : AppendBytes(d, vertices.data(), vertices.size(), 16));
        PutBytes(d, rowsAt + b * sizeof row, &row, sizeof row);
    }
    header.indexData =
        rel(spec.indices.empty() ? d.size() : AppendBytes(d, spec.indices.data(), spec.indices.size() * 2));
    d.resize((d.size() + 3) / 4 * 4);
    // Written last because the offsets and the final buffer are known only now. Writing it earlier
    // would store zeros for the parts still to come.
    PutBytes(d, h, &header, sizeof header);

    PutRenderBlobSlots(blob, 4);
    return blob;
}

ResSectionSpec BuildTerrainSection(const TerrainSpec& spec, uint32_t id) {
    // The counts come from the same spec as the blob's id lists, so the two agree.
    return BuildRenderBlobSection(BuildTerrainBlob(spec), 24, id, 4, spec.textureIds.size(), spec.materialIds.size());
}

// Makes a flat strip at depth `z`, with the corners given in view axes. Both z bounds are equal,
// so the node's z extent is 0.
TerrainSpec DemoTerrainSpec(uint32_t textureId, uint32_t materialId, float left, float right, float bottom, float top,
                            float z) {
    TerrainSpec spec;
    spec.boundsMin[0] = left;
    spec.boundsMin[1] = bottom;
    spec.boundsMin[2] = z;
    spec.boundsMax[0] = right;
    spec.boundsMax[1] = top;
    spec.boundsMax[2] = z;
    spec.textureIds = {textureId};
    spec.materialIds = {materialId};
    TerrainFormatSpec format;
    format.stride = 20;
    // The position's three floats fill bytes 0 to 11 and the texture coordinate's two fill 12 to
    // 19, which gives the stride of 20. The vertex rows below must keep this order.
    format.elements = {{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0},
                       {qel::VertexAttributeKey(qel::kAttrTexcoord1), 12, 1, 0}};
    spec.formats = {format};
    // Six vertices: three columns of two, so the strip is two quads.
    TerrainBufferSpec buffer;
    buffer.vertexCount = 6;
    const float middle = (left + right) * 0.5f;
    // Even indices are the bottom of a column and odd ones the top, with the texture's v running
    // from 1 at the bottom to 0 at the top.
    const float vertices[6][5] = {{left, bottom, z, 0.0f, 1.0f},   {left, top, z, 0.0f, 0.0f},
                                  {middle, bottom, z, 0.5f, 1.0f}, {middle, top, z, 0.5f, 0.0f},
                                  {right, bottom, z, 1.0f, 1.0f},  {right, top, z, 1.0f, 0.0f}};
    buffer.vertices.resize(sizeof vertices);
    std::memcpy(buffer.vertices.data(), vertices, sizeof vertices);
    spec.buffers = {buffer};
    TerrainGroupSpec group;
    group.textures[0] = 0;
    spec.groups = {group};
    // Two triangles per quad, all wound the same way: 0, 1, 2 and 2, 1, 3 cover the left quad, the
    // other six indices the right one.
    spec.indices = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    TerrainNodeSpec node;
    for (int i = 0; i < 3; ++i) {
        node.centre[i] = (spec.boundsMin[i] + spec.boundsMax[i]) * 0.5f;
        node.extents[i] = (spec.boundsMax[i] - spec.boundsMin[i]) * 0.5f;
    }
    // Two draws of six indices each, starting at index 0 and at index 6, one for each quad.
    node.entries = {{0, 6, 0}, {0, 6, 6}};
    spec.nodes = {node};
    return spec;
}

MaterialSpec DemoTerrainMaterialSpec() {
    // The demo shaders (the texture's colour, no lighting) in the terrain variants, with
    // the group's first texture on sampler 0, at most trilinear.
    MaterialSpec material;
    material.id = kDemoTerrainMaterialId;
    material.vertexLib = kDemoTerrainVertexLibraryId;
    material.colorLib = kDemoPixelLibraryId;
    material.slots[0] = MaterialSlotSpec{0, {SlotEntry(qel::kAttrPosition, 1), SlotEntry(qel::kAttrTexcoord1, 9),
                                             SlotEntry(qel::kAttrColor1, 7, {1, 1, 1, 1})}};
    material.groupBindings = 1;
    // Shifts bind tighter than the ors, so the last word is 0x00020001.
    material.bindings = {qel::MaterialTextureBinding{{0, 0, 0, 1u | 0u << 8 | 2u << 16}}};
    return material;
}

namespace {

// The strip laid out in the demo view's axes, written in the world: each
// vertex's position, the bounds and the node's box around them.
TerrainSpec InDemoView(TerrainSpec spec) {
    // Fits the spec DemoTerrainSpec makes: one buffer, with 20-byte vertices that begin with the
    // three position floats. The texture coordinates are left alone.
    float lo[3] = {}, hi[3] = {};
    for (TerrainBufferSpec& buffer : spec.buffers)
        for (uint32_t v = 0; v < buffer.vertexCount; ++v) {
            float p[3];
            std::memcpy(p, buffer.vertices.data() + v * 20, sizeof p);
            const std::array<float, 3> w = DemoViewPoint({p[0], p[1], p[2]});
            std::memcpy(buffer.vertices.data() + v * 20, w.data(), sizeof p);
            for (int k = 0; k < 3; ++k) {
                // The first vertex seeds the box. Starting from the zeros instead would stretch it
                // to the world's origin.
                lo[k] = v == 0 ? w[k] : std::fmin(lo[k], w[k]);
                hi[k] = v == 0 ? w[k] : std::fmax(hi[k], w[k]);
            }
        }
    // A mirroring view reverses the winding, so swapping two corners of each triangle turns it
    // back: 0, 1, 2 becomes 0, 2, 1.
    if (DemoViewMirrors())
        for (size_t t = 0; t + 2 < spec.indices.size(); t += 3) std::swap(spec.indices[t + 1], spec.indices[t + 2]);
    for (int k = 0; k < 3; ++k) {
        spec.boundsMin[k] = lo[k];
        spec.boundsMax[k] = hi[k];
        for (TerrainNodeSpec& node : spec.nodes) {
            // The box is taken anew from the moved vertices, since the view's axes need not match
            // the world's.
            node.centre[k] = (lo[k] + hi[k]) * 0.5f;
            node.extents[k] = (hi[k] - lo[k]) * 0.5f;
        }
    }
    return spec;
}

}  // namespace

std::vector<ResSectionSpec> DemoTerrainSections() {
    ResSectionSpec texture;
    texture.type = kTextureSectionType;
    texture.subType = kTextureSectionSubType;
    texture.id = kDemoTerrainTextureId;
    texture.data = BuildSolidTexture(4, 4, kDemoTerrainColor);
    ResSectionSpec vertex;
    vertex.type = 9;
    vertex.id = kDemoTerrainVertexLibraryId;
    vertex.data = BuildDemoTerrainVertexLibrary();
    // The view's half extents at the strip's depth: x from -0.5 to 0.5 of
    // them, y from -1.1 to -0.75 (past the bottom edge, so it reaches it).
    const float halfHeight = std::tan(1.0471976f * 0.5f) * kDemoTerrainDepth;
    // The angle is 60 degrees, so the half height is tan(30 degrees) times the depth, and the
    // width follows at 4:3. At a depth of 10 that is about 5.77 by 7.70.
    const float halfWidth = halfHeight * (4.0f / 3.0f);
    // Both terrains use the same texture and material. The second spans x from -1.1 to -0.55 half
    // widths, past the view's left edge and just short of the first strip, which starts at -0.5.
    return {texture, vertex, BuildMaterialSection(DemoTerrainMaterialSpec()),
            BuildTerrainSection(InDemoView(DemoTerrainSpec(kDemoTerrainTextureId, kDemoTerrainMaterialId,
                                                           -0.5f * halfWidth, 0.5f * halfWidth, -1.1f * halfHeight,
                                                           -0.75f * halfHeight, kDemoTerrainDepth)),
                                kDemoTerrainId),
            BuildTerrainSection(InDemoView(DemoTerrainSpec(kDemoTerrainTextureId, kDemoTerrainMaterialId,
                                                           -1.1f * halfWidth, -0.55f * halfWidth, -1.1f * halfHeight,
                                                           -0.75f * halfHeight, kDemoTerrainDepth)),
                                kDemoWaterTerrainId)};
}

qel::TerrainMaterialRecord DemoWaterTerrainMaterial() {
    // Fields not set below stay zero.
    qel::TerrainMaterialRecord material{};
    material.flags0 = 0x04;   // never drawn: the plane is all it gives
    material.flags3 = 0x10;   // a reflection-view entry
    material.word1 = 0x1;     // a water reflection plane
    return material;
}

}  // namespace datagen
