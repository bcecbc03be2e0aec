/*
 * Builds the drawn counterpart of the demo yard and of a movable-size block: meshes, one-colour
 * textures, materials and the object that places the yard. Most of the yard's geometry is taken
 * from the meshes used for collision, and the floor, water, ladder and beam are added as quads.
 * Faces are gathered into groups by texture, flattened into one vertex row and one index list, and
 * bounded by a box and sphere. The section builders then pack each model with the resources its
 * ids name.
 */
#include "datagen/yard_render.h"

#include <cmath>
#include <cstring>

#include "datagen/material_writer.h"
#include "datagen/texture_writer.h"
#include "datagen/yard_traversal.h"
#include "render/backend/vertex_layout.h"

namespace datagen {

namespace {

// One flat colour over 4 by 4 texels, so a surface looks the same whatever texture coordinates it
// uses.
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
    // Runs from -e to e on both axes, so the side is twice kYardHalfSize.
    LevelCollisionMeshSpec mesh;
    const float e = kYardHalfSize, up[3] = {0.0f, 0.0f, 1.0f};
    YardQuad(mesh, {{-e, -e, 0}, {e, -e, 0}, {e, e, 0}, {-e, e, 0}}, up);
    return mesh;
}

// A box from (x0, y0, z0) to (x1, y1, z1): its six faces.
void DrawnBox(LevelCollisionMeshSpec& mesh, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float any[3] = {0.0f, 0.0f, 1.0f};   // both windings are drawn
    YardQuad(mesh, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, any);
    YardQuad(mesh, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, any);
    YardQuad(mesh, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, any);
    YardQuad(mesh, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, any);
    YardQuad(mesh, {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, any);
    YardQuad(mesh, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, any);
}

// The pool's water: its surface over the pool's box at the level its intro
// fills it to.
LevelCollisionMeshSpec PoolWater() {
    LevelCollisionMeshSpec mesh;
    const float x0 = kYardPool[0], y0 = kYardPool[1], x1 = kYardPool[2], y1 = kYardPool[3], z = kYardPoolLevel;
    const float up[3] = {0.0f, 0.0f, 1.0f};
    YardQuad(mesh, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, up);
    return mesh;
}

// The ladder and the beam, which are markup lines on what holds them: the
// ladder's two rails and four rungs just outside the platform's east face
// either side of its line, the beam a plank whose top runs along its line.
LevelCollisionMeshSpec LadderAndBeam() {
    LevelCollisionMeshSpec mesh;
    const float px = kYardPlatform[2], ph = kYardPlatformHeight, y = kYardLadderY;
    // Each rail is 6 wide and stands 6 out from the platform face, from the ground to the
    // platform's top. With side = -1 it covers y - 28 to y - 22.
    for (const float side : {-1.0f, 1.0f})
        DrawnBox(mesh, px, y + side * 25.0f - 3.0f, 0.0f, px + 6.0f, y + side * 25.0f + 3.0f, ph);
    // Rungs run between the rails' centre lines, so their ends are buried 3 units inside the rails
    // and leave no gap.
    for (const float z : {20.0f, 50.0f, 80.0f, 110.0f}) DrawnBox(mesh, px, y - 25.0f, z - 2.0f, px + 6.0f, y + 25.0f, z + 2.0f);
    const float ax = kYardBeamX, ay = kYardLedgeWall[3], az = kYardLedgeWallHeight;
    const float by = kYardPlatform[1], bz = ph, w = 15.0f, t = 10.0f;
    const float any[3] = {0.0f, 0.0f, 1.0f};
    // The top runs from the ledge wall's edge to the platform's edge and slopes if their heights
    // differ. Its corners go around the outline in order, which the side faces below depend on.
    const std::vector<float> top[4] = {{ax - w, ay, az}, {ax + w, ay, az}, {ax + w, by, bz}, {ax - w, by, bz}};
    std::vector<float> bottom[4];
    // The underside is the top shifted straight down by t, so the thickness is measured vertically
    // even on a slope.
    for (int i = 0; i < 4; ++i) bottom[i] = {top[i][0], top[i][1], top[i][2] - t};
    YardQuad(mesh, {top[0], top[1], top[2], top[3]}, any);
    YardQuad(mesh, {bottom[0], bottom[1], bottom[2], bottom[3]}, any);
    for (int i = 0; i < 4; ++i) {
        // Wraps around so that the last side joins corner 3 back to corner 0.
        const int j = (i + 1) % 4;
        YardQuad(mesh, {top[i], top[j], bottom[j], bottom[i]}, any);
    }
    return mesh;
}

}  // namespace

MeshSpec YardModelSpec() {
    // The first mesh holds the walls and the others count as structures. The others must be copied
    // out before the list is cut to one, and the list must not be empty.
    std::vector<LevelCollisionMeshSpec> walls = DemoYardMeshes();
    std::vector<LevelCollisionMeshSpec> structures(walls.begin() + 1, walls.end());
    walls.resize(1);
    // A scratch level: the traversal pieces are added to it only so that their collision meshes
    // can be drawn as structures.
    LevelSpec traversal;
    AddYardTraversal(traversal);
    for (const LevelCollisionMeshSpec& mesh : traversal.collisionMeshes) structures.push_back(mesh);
    for (const LevelCollisionMeshSpec& mesh : DemoProbeMeshes()) structures.push_back(mesh);
    // The position in this array is the group number and also the texture slot, so it must keep
    // the order of spec.textureIds below: floor, walls, structures, water, wood.
    const std::vector<LevelCollisionMeshSpec> pieces[5] = {{YardFloor()}, walls, structures, {PoolWater()},
                                                           {LadderAndBeam()}};

    // Position (three floats) and texture coordinates (two).
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    // Starts inverted, so the first vertex sets both ends of the box on every axis.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    MeshSpec spec;
    for (uint32_t g = 0; g < 5; ++g) {
        MeshGroupSpec group;
        group.firstIndex = static_cast<uint32_t>(indices.size());
        group.textures[0] = g;
        for (const LevelCollisionMeshSpec& mesh : pieces[g])
            for (const CollisionFace& face : mesh.faces) {
                // Five floats make one vertex, so 180 floats mean the next face starts at vertex
                // 36. Faces share no vertices, and since indices are 16-bit the whole model has to
                // fit in 65536 of them.
                const auto first = static_cast<uint16_t>(vertices.size() / 5);
                for (int v = 0; v < 3; ++v) {
                    const std::vector<float>& p = mesh.vertices[static_cast<size_t>(face.vertex[v])];
                    for (int k = 0; k < 3; ++k) {
                        // Adding the mesh's origin puts all pieces into one common space, which
                        // the bounds are measured in too.
                        const float w = p[static_cast<size_t>(k)] + mesh.origin[k];
                        vertices.push_back(w);
                        lo[k] = std::fmin(lo[k], w);
                        hi[k] = std::fmax(hi[k], w);
                    }
                    // A fixed coordinate in the middle is enough because the textures are a single
                    // colour.
                    vertices.push_back(0.5f);
                    vertices.push_back(0.5f);
                }
                // Each face is indexed in both windings, so it shows from either side. A face
                // starting at vertex 36 gives 36 37 38 and 36 38 37.
                for (uint16_t i : {0, 1, 2, 0, 2, 1}) indices.push_back(static_cast<uint16_t>(first + i));
            }
        // Counts both windings: two faces add 12 indices, which is 4 triangles.
        group.triangleCount = static_cast<uint32_t>(indices.size() - group.firstIndex) / 3;
        spec.groups.push_back(group);
    }
    spec.kind = 0;
    for (int k = 0; k < 3; ++k) {
        spec.boxMin[k] = lo[k];
        spec.boxMax[k] = hi[k];
        spec.sphereCentre[k] = 0.5f * (lo[k] + hi[k]);
    }
    // Half the box's diagonal, the smallest radius around the box's centre that takes in all its
    // corners. A flat box of 400 by 300 gives 250.
    spec.sphereRadius = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
    // Every group gets the centre of the whole model, not one of its own.
    for (MeshGroupSpec& group : spec.groups)
        for (int k = 0; k < 3; ++k) group.centre[k] = spec.sphereCentre[k];
    spec.textureIds = {kYardFloorTextureId, kYardWallTextureId, kYardStructureTextureId, kYardWaterTextureId,
                       kYardWoodTextureId};
    spec.materialIds = {kYardMaterialId};
    MeshRowSpec row;
    row.groupCount = static_cast<uint32_t>(spec.groups.size());
    // Five four-byte floats per vertex. The layout elements below must agree: position at byte 0,
    // and texture coordinates at byte 12 after the three position floats.
    row.stride = 20;
    row.vertexCount = static_cast<uint32_t>(vertices.size() / 5);
    row.vertices.resize(vertices.size() * sizeof(float));
    // The row holds raw bytes, so the floats go in as they lie in memory.
    std::memcpy(row.vertices.data(), vertices.data(), row.vertices.size());
    const qel::VertexLayoutElement elements[2] = {{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0},
                                                  {qel::VertexAttributeKey(qel::kAttrTexcoord1), 12, 1, 0}};
    row.elements.resize(sizeof elements);
    std::memcpy(row.elements.data(), elements, sizeof elements);
    spec.rows = {row};
    spec.indices = indices;
    return spec;
}

// The demo material under the yard's own id, with its colour library and pass word replaced; the
// block's material is derived from this one.
MaterialSpec YardMaterialSpec() {
    MaterialSpec material = DemoMaterialSpec();
    material.id = kYardMaterialId;
    material.colorLib = kDemoPixelLibraryId;
    material.passWord = 0;
    return material;
}

// The texture ids here must cover those listed by YardModelSpec, because the mesh refers to its
// textures and material by id alone.
std::vector<ResSectionSpec> YardModelSections() {
    return {BuildMaterialSection(YardMaterialSpec()), YardTexture(kYardFloorTextureId, kYardFloorColour), YardTexture(kYardWallTextureId, kYardWallColour),
            YardTexture(kYardStructureTextureId, kYardStructureColour), YardTexture(kYardWaterTextureId, kYardWaterColour),
            YardTexture(kYardWoodTextureId, kYardWoodColour), BuildMeshSection(YardModelSpec(), kYardModelId)};
}

// The block's origin is the centre of its base: it spans -s to s in x and y, and 0 to the full
// size in z. The mesh is flattened as in YardModelSpec, but with one group and without adding an
// origin.
MeshSpec YardBlockModelSpec() {
    LevelCollisionMeshSpec box;
    const float s = 0.5f * kYardBlockSize;
    DrawnBox(box, -s, -s, 0.0f, s, s, kYardBlockSize);
    MeshSpec spec;
    spec.kind = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (const CollisionFace& face : box.faces) {
        const auto first = static_cast<uint16_t>(vertices.size() / 5);
        for (int v = 0; v < 3; ++v) {
            const std::vector<float>& p = box.vertices[static_cast<size_t>(face.vertex[v])];
            for (int k = 0; k < 3; ++k) vertices.push_back(p[static_cast<size_t>(k)]);
            vertices.push_back(0.5f);
            vertices.push_back(0.5f);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 1}) indices.push_back(static_cast<uint16_t>(first + i));
    }
    // The bounds follow from the cube's size instead of its vertices, so they must change along
    // with the DrawnBox call.
    for (int k = 0; k < 3; ++k) {
        spec.boxMin[k] = k < 2 ? -s : 0.0f;
        spec.boxMax[k] = k < 2 ? s : kYardBlockSize;
        spec.sphereCentre[k] = k < 2 ? 0.0f : s;
    }
    // Half the cube's diagonal: a size of 100 gives s = 50 and a radius of about 86.6 around (0,
    // 0, 50).
    spec.sphereRadius = s * std::sqrt(3.0f);
    MeshGroupSpec group;
    for (int k = 0; k < 3; ++k) group.centre[k] = spec.sphereCentre[k];
    group.firstIndex = 0;
    group.textures[0] = 0;
    group.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    spec.groups = {group};
    spec.textureIds = {kYardBlockTextureId};
    spec.materialIds = {kYardBlockMaterialId};
    MeshRowSpec row;
    row.groupCount = 1;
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

std::vector<ResSectionSpec> YardBlockModelSections() {
    // Only the id differs from the yard's material, so the block brings its own copy and does not
    // depend on the yard's sections.
    MaterialSpec material = YardMaterialSpec();
    material.id = kYardBlockMaterialId;
    return {BuildMaterialSection(material), YardTexture(kYardBlockTextureId, kYardWoodColour),
            BuildMeshSection(YardBlockModelSpec(), kYardBlockModelId)};
}

LevelUnitObject YardUnitObject() {
    LevelUnitObject object{};
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix. The identity is right here
    // because the yard's vertices already include their meshes' origins.
    for (int k = 0; k < 4; ++k) object.matrix[k * 5] = 1.0f;
    object.renderModelId = kYardModelId;
    object.viewMask = 1;
    return object;
}

}  // namespace datagen
