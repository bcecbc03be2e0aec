#include "datagen/mesh_writer.h"

#include <cstring>

namespace datagen {

namespace {

void Put(Bytes& bytes, size_t offset, const void* value, size_t size) {
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, value, size);
}

size_t Append(Bytes& bytes, const void* value, size_t size, size_t align = 4) {
    bytes.resize((bytes.size() + align - 1) / align * align);
    const size_t at = bytes.size();
    Put(bytes, at, value, size);
    return at;
}

}  // namespace

MeshBlob BuildMeshBlob(const MeshSpec& spec) {
    MeshBlob blob;
    Bytes& d = blob.data;
    d.resize(qel::kMeshRecordWords * 4);

    auto table = [&](const std::vector<uint32_t>& ids) {
        const uint32_t count = static_cast<uint32_t>(ids.size());
        const size_t at = Append(d, &count, 4);
        for (uint32_t id : ids) Append(d, &id, 4);
        return static_cast<uint32_t>(at);
    };
    blob.textureTablePos = table(spec.textureIds);
    blob.materialTablePos = table(spec.materialIds);

    d.resize((d.size() + 31) / 32 * 32);
    blob.headerPos = static_cast<uint32_t>(d.size());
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
    header.groupCount = static_cast<uint16_t>(spec.groups.size());
    header.rowCount = static_cast<uint16_t>(spec.rows.size());
    header.boneCount = static_cast<uint16_t>(spec.bones.size());
    d.resize(h + sizeof header);

    auto rel = [&](size_t at) { return static_cast<uint32_t>(at - h); };
    header.groupRows = rel(d.size());
    for (const MeshGroupSpec& g : spec.groups) {
        qel::MeshGroupRow row{};
        std::memcpy(row.centre, g.centre, sizeof row.centre);
        row.firstIndex = g.firstIndex;
        row.triangleCount = g.triangleCount;
        row.captureCount = g.triangleCount;
        row.flags = g.flags;
        row.materialId = g.materialId;
        row.sortKey = g.sortKey;
        row.material = g.material;
        std::memcpy(row.textures, g.textures, sizeof row.textures);
        Append(d, &row, sizeof row);
    }
    const size_t rowsAt = d.size();
    header.vertexRows = rel(rowsAt);
    d.resize(rowsAt + sizeof(qel::MeshVertexRow) * spec.rows.size());
    for (size_t r = 0; r < spec.rows.size(); ++r) {
        const MeshRowSpec& s = spec.rows[r];
        qel::MeshVertexRow row{};
        row.nearDistance = s.nearDistance;
        row.farDistance = s.farDistance;
        row.groupCount = s.groupCount;
        row.vertexCount = s.vertexCount;
        uint8_t layout[qel::kMeshLayoutHeaderBytes] = {};
        const uint16_t elements = static_cast<uint16_t>(s.elements.size() / qel::kMeshLayoutElementBytes);
        std::memcpy(layout + 8, &elements, 2);
        layout[qel::kMeshLayoutStrideByte] = s.stride;
        row.layout = rel(Append(d, layout, sizeof layout, 16));
        if (!s.elements.empty()) Append(d, s.elements.data(), s.elements.size());
        Bytes vertices = s.vertices;
        vertices.resize(size_t{s.vertexCount} * s.stride);
        row.vertexData = rel(vertices.empty() ? d.size() : Append(d, vertices.data(), vertices.size(), 16));
        row.paletteSize = static_cast<uint16_t>(s.palette.size());
        if (!s.palette.empty()) row.palette = rel(Append(d, s.palette.data(), s.palette.size() * 4));
        Put(d, rowsAt + r * sizeof row, &row, sizeof row);
    }
    if (!spec.bones.empty()) header.boneTable = rel(Append(d, spec.bones.data(), spec.bones.size() * 4));
    header.indexData = rel(spec.indices.empty() ? d.size() : Append(d, spec.indices.data(), spec.indices.size() * 2));
    d.resize((d.size() + 3) / 4 * 4);
    Put(d, h, &header, sizeof header);

    PutWord(d, 0, blob.headerPos);
    PutWord(d, 4, blob.textureTablePos);
    PutWord(d, 8, blob.materialTablePos);
    PutWord(d, 12, spec.extraWord);
    return blob;
}

ResSectionSpec BuildMeshSection(const MeshSpec& spec, uint32_t id) {
    MeshBlob blob = BuildMeshBlob(spec);
    ResSectionSpec section;
    section.type = 12;
    section.subType = 26;
    section.id = id;
    section.table0 = {{0, blob.headerPos}, {4, blob.textureTablePos}, {8, blob.materialTablePos}};
    for (size_t i = 0; i < spec.textureIds.size(); ++i)
        section.table4.push_back({static_cast<uint32_t>(blob.textureTablePos / 4 + 1 + i), 12});
    for (size_t i = 0; i < spec.materialIds.size(); ++i)
        section.table4.push_back({static_cast<uint32_t>(blob.materialTablePos / 4 + 1 + i), 10});
    section.data = std::move(blob.data);
    return section;
}

MeshSpec DemoModelSpec(uint32_t textureId, uint32_t materialId) {
    MeshSpec spec;
    spec.kind = 0;
    spec.sphereCentre[2] = 0.0f;
    spec.sphereRadius = 142.0f;
    const float half = 100.0f;
    spec.boxMin[0] = spec.boxMin[1] = -half;
    spec.boxMax[0] = spec.boxMax[1] = half;
    spec.textureIds = {textureId};
    spec.materialIds = {materialId};
    MeshGroupSpec group;
    group.triangleCount = 2;
    group.textures[0] = 0;
    spec.groups = {group};
    MeshRowSpec row;
    row.groupCount = 1;
    row.stride = 20;
    row.vertexCount = 4;
    const float vertices[4][5] = {
        {-half, -half, 0.0f, 0.0f, 1.0f}, {half, -half, 0.0f, 1.0f, 1.0f},
        {half, half, 0.0f, 1.0f, 0.0f}, {-half, half, 0.0f, 0.0f, 0.0f}};
    row.vertices.resize(sizeof vertices);
    std::memcpy(row.vertices.data(), vertices, sizeof vertices);
    spec.rows = {row};
    spec.indices = {0, 1, 2, 0, 2, 3};
    return spec;
}

}  // namespace datagen
