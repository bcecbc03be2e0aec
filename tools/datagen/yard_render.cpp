#include "datagen/yard_render.h"

#include <cmath>
#include <cstring>

#include "datagen/material_writer.h"
#include "datagen/texture_writer.h"
#include "datagen/yard_traversal.h"
#include "render/backend/vertex_layout.h"

namespace datagen {

namespace {

ResSectionSpec YardTexture(uint32_t id, uint32_t argb) {
    ResSectionSpec texture;
    texture.type = kTextureSectionType;
    texture.subType = kTextureSectionSubType;
    texture.id = id;
    texture.data = BuildSolidTexture(4, 4, argb);
    return texture;
}

// The yard's floor as its collision mesh lies: a square of the yard's size at z = 0.
LevelCollisionMeshSpec YardFloor() {
    LevelCollisionMeshSpec mesh;
    const float e = kYardHalfSize, up[3] = {0.0f, 0.0f, 1.0f};
    YardQuad(mesh, {{-e, -e, 0}, {e, -e, 0}, {e, e, 0}, {-e, e, 0}}, up);
    return mesh;
}

}  // namespace

MeshSpec YardModelSpec() {
    std::vector<LevelCollisionMeshSpec> walls = DemoYardMeshes();
    std::vector<LevelCollisionMeshSpec> structures(walls.begin() + 1, walls.end());
    walls.resize(1);
    LevelSpec traversal;
    AddYardTraversal(traversal);
    for (const LevelCollisionMeshSpec& mesh : traversal.collisionMeshes) structures.push_back(mesh);
    const std::vector<LevelCollisionMeshSpec> pieces[3] = {{YardFloor()}, walls, structures};

    // Position (three floats) and texture coordinates (two).
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    MeshSpec spec;
    for (uint32_t g = 0; g < 3; ++g) {
        MeshGroupSpec group;
        group.firstIndex = static_cast<uint32_t>(indices.size());
        group.textures[0] = g;
        for (const LevelCollisionMeshSpec& mesh : pieces[g])
            for (const CollisionFace& face : mesh.faces) {
                const auto first = static_cast<uint16_t>(vertices.size() / 5);
                for (int v = 0; v < 3; ++v) {
                    const std::vector<float>& p = mesh.vertices[static_cast<size_t>(face.vertex[v])];
                    for (int k = 0; k < 3; ++k) {
                        const float w = p[static_cast<size_t>(k)] + mesh.origin[k];
                        vertices.push_back(w);
                        lo[k] = std::fmin(lo[k], w);
                        hi[k] = std::fmax(hi[k], w);
                    }
                    vertices.push_back(0.5f);
                    vertices.push_back(0.5f);
                }
                for (uint16_t i : {0, 1, 2, 0, 2, 1}) indices.push_back(static_cast<uint16_t>(first + i));
            }
        group.triangleCount = static_cast<uint32_t>(indices.size() - group.firstIndex) / 3;
        spec.groups.push_back(group);
    }
    spec.kind = 0;
    for (int k = 0; k < 3; ++k) {
        spec.boxMin[k] = lo[k];
        spec.boxMax[k] = hi[k];
        spec.sphereCentre[k] = 0.5f * (lo[k] + hi[k]);
    }
    spec.sphereRadius = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
    for (MeshGroupSpec& group : spec.groups)
        for (int k = 0; k < 3; ++k) group.centre[k] = spec.sphereCentre[k];
    spec.textureIds = {kYardFloorTextureId, kYardWallTextureId, kYardStructureTextureId};
    spec.materialIds = {kYardMaterialId};
    MeshRowSpec row;
    row.groupCount = static_cast<uint32_t>(spec.groups.size());
    row.stride = 20;
    row.vertexCount = static_cast<uint32_t>(vertices.size() / 5);
    row.vertices.resize(vertices.size() * sizeof(float));
    std::memcpy(row.vertices.data(), vertices.data(), row.vertices.size());
    const qel::VertexLayoutElement elements[2] = {{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0},
                                                  {qel::VertexAttributeKey(qel::kAttrTexcoord1), 12, 1, 0}};
    row.elements.resize(sizeof elements);
    std::memcpy(row.elements.data(), elements, sizeof elements);
    spec.rows = {row};
    spec.indices = indices;
    return spec;
}

MaterialSpec YardMaterialSpec() {
    MaterialSpec material = DemoMaterialSpec();
    material.id = kYardMaterialId;
    material.colorLib = kDemoPixelLibraryId;
    material.passWord = 0;
    return material;
}

std::vector<ResSectionSpec> YardModelSections() {
    return {BuildMaterialSection(YardMaterialSpec()), YardTexture(kYardFloorTextureId, kYardFloorColour), YardTexture(kYardWallTextureId, kYardWallColour),
            YardTexture(kYardStructureTextureId, kYardStructureColour), BuildMeshSection(YardModelSpec(), kYardModelId)};
}

LevelUnitObject YardUnitObject() {
    LevelUnitObject object{};
    for (int k = 0; k < 4; ++k) object.matrix[k * 5] = 1.0f;
    object.renderModelId = kYardModelId;
    object.viewMask = 1;
    return object;
}

}  // namespace datagen
