// A unit's collision meshes as the level data carries them: written by the
// data builder, bounded by the level check.
#include <gtest/gtest.h>

#include <string>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"

namespace {

// A ramp of two quads under a three-node tree, then a one-face mesh.
datagen::LevelSpec TwoMeshes() {
    datagen::LevelSpec spec;
    datagen::LevelCollisionMeshSpec ramp;
    ramp.floatVertices = false;
    // Vertices are relative to the origin: local x 0 to 200 lies at 600 to 800 for the query in
    // the first test.
    ramp.origin[0] = 600.0f;
    ramp.vertices = {{0, 0, 0}, {200, 0, 100}, {200, 100, 100}, {0, 100, 0}, {200, 200, 100}, {0, 200, 0}};
    ramp.faces.resize(4);
    // Faces 0 and 1 cover y 0 to 100, faces 2 and 3 cover y 100 to 200. Keeping each quad's faces
    // adjacent lets a leaf name them as one run.
    const int32_t faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) ramp.faces[f].vertex[k] = faces[f][k], ramp.faces[f].categoryMask = 1;
    ramp.nodes.resize(3);
    // Node 0 splits on y. Its left child is the node right after it, and link gives the right
    // child, node 2. Both limits are 100 because the two quads meet there.
    ramp.nodes[0].axis = 1;
    ramp.nodes[0].link = 2;
    ramp.nodes[0].leftMax = 100.0f;
    ramp.nodes[0].rightMin = 100.0f;
    ramp.nodes[1].faceCount = 2;
    // In a leaf, link is the first face instead of a node: 2 with a faceCount of 2 covers faces 2
    // and 3.
    ramp.nodes[2].link = 2;
    ramp.nodes[2].faceCount = 2;
    ramp.flagBytes[1] = kMeshOwnerNoSweep;
    datagen::LevelCollisionMeshSpec floor;
    floor.vertices = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
    floor.faces.resize(1);
    floor.faces[0].vertex[1] = 1;
    floor.faces[0].vertex[2] = 2;
    floor.nodes.resize(1);
    floor.nodes[0].faceCount = 1;
    spec.collisionMeshes = {ramp, floor};
    return spec;
}

}  // namespace

TEST(LevelCollisionMeshes, WrittenWithTheirOwnersAndCounts) {
    LoadedSection section(datagen::BuildLevelSection(TwoMeshes()));
    const auto* level = section.As<LevelRecord>();
    std::string why;
    // The lines below follow pointers and counts inside the section, so the test stops here if the
    // check refuses it.
    ASSERT_TRUE(LevelRecord_Check(level, section.Size(), &why)) << why;
    const LevelCollisionMeshBlock* block = level->collisionMeshes.Get();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->count, 2u);
    const LevelCollisionMesh& ramp = block->meshes[0];
    EXPECT_EQ(ramp.vertexCount, 6u);
    EXPECT_EQ(ramp.faceCount, 4u);
    EXPECT_EQ(ramp.nodeCount, 3u);
    EXPECT_EQ(ramp.mesh.floatVertices, 0);
    // The owner record sits inside the mesh's own entry, and the pointer must lead back to that
    // one; the damage cases show that another mesh's owner is refused.
    EXPECT_EQ(ramp.mesh.owner.Get(), &ramp.owner);
    EXPECT_EQ(ramp.owner.flagBytes.Get()[1], kMeshOwnerNoSweep);
    EXPECT_EQ(ramp.mesh.boundsMax[2], 100.0f);
    EXPECT_EQ(ramp.mesh.origin[0], 600.0f);
    qel::Vector3 v[3];
    ramp.mesh.GetFaceVertices(*ramp.mesh.FaceAt(2), v);
    // Face 2 is {3, 2, 4}, so its third corner is vertex 4 at (200, 200, 100).
    EXPECT_EQ(v[2].y, 200.0f);
    // The ramp's faces are found through its tree.
    int32_t found[8];
    // The box spans y 150 to 190, past the left half's limit of 100, so the two hits are faces 2
    // and 3 from the right leaf.
    EXPECT_EQ(ramp.mesh.QueryFaces(found, 8, qel::Vector3(600, 150, -1), qel::Vector3(800, 190, 101), 0xFF), 2);
    EXPECT_EQ(block->meshes[1].mesh.floatVertices, 1);
    EXPECT_EQ(block->meshes[1].owner.flagBytes.Get()[1], 0);
    EXPECT_EQ(ramp.owner.faceCount, 4u) << "the surface record bounds the contacts' face index";
    EXPECT_EQ(block->meshes[1].owner.faceCount, 1u);
}

TEST(LevelCollisionMeshes, EveryDamagedIndexTakesTheCorruptPath) {
    const datagen::ResSectionSpec built = datagen::BuildLevelSection(TwoMeshes());
    struct Case {
        const char* why;
        void (*damage)(LevelCollisionMeshBlock& block);
    };
    // The mesh exposes its arrays as const, so the cast is what lets a case overwrite the loaded
    // copy.
    auto faces = [](LevelCollisionMesh& m) { return const_cast<CollisionFace*>(m.mesh.faces.Get()); };
    auto nodes = [](LevelCollisionMesh& m) { return const_cast<CollisionMeshNode*>(m.mesh.tree.Get()); };
    // The damage entries are plain function pointers, so their lambdas cannot capture; static
    // copies can be used without a capture.
    static decltype(faces) sFaces = faces;
    static decltype(nodes) sNodes = nodes;
    // Indices sit just past their limit, such as vertex 6 of 6, or leaf link 3, where 3 + 2 faces
    // passes 4. Inner link 1 is refused because node 1 is already the left child. The large counts
    // also catch size arithmetic that wraps: 1u << 30 times a multiple of 4 is 0 in 32 bits. In
    // the shared bytes case the floor's single face becomes {0, 1, 2}, valid for its three
    // vertices, so only the overlap gives it away.
    const Case cases[] = {
        {"collision mesh face vertex index out of range", [](LevelCollisionMeshBlock& b) { sFaces(b.meshes[0])[3].vertex[2] = 6; }},
        {"collision mesh face vertex index out of range", [](LevelCollisionMeshBlock& b) { sFaces(b.meshes[1])[0].vertex[0] = -1; }},
        {"collision mesh leaf faces out of range", [](LevelCollisionMeshBlock& b) { sNodes(b.meshes[0])[2].link = 3; }},
        {"collision mesh leaf faces out of range", [](LevelCollisionMeshBlock& b) { sNodes(b.meshes[1])[0].link = -1; }},
        {"collision mesh tree link out of range", [](LevelCollisionMeshBlock& b) { sNodes(b.meshes[0])[0].link = 3; }},
        {"collision mesh tree link out of range", [](LevelCollisionMeshBlock& b) { sNodes(b.meshes[0])[0].link = 1; }},
        {"collision mesh tree link out of range", [](LevelCollisionMeshBlock& b) { sNodes(b.meshes[0])[0].axis = 3; }},
        {"collision mesh vertices outside the level", [](LevelCollisionMeshBlock& b) { b.meshes[1].vertexCount = 1u << 28; }},
        {"collision mesh faces outside the level", [](LevelCollisionMeshBlock& b) { b.meshes[0].faceCount = 1u << 30; }},
        {"collision mesh tree outside the level", [](LevelCollisionMeshBlock& b) { b.meshes[1].nodeCount = 0xFFFFFFFFu; }},
        {"collision meshes outside the level", [](LevelCollisionMeshBlock& b) { b.count = 1u << 24; }},
        {"collision mesh owner out of place", [](LevelCollisionMeshBlock& b) { b.meshes[0].mesh.owner = &b.meshes[1].owner; }},
        {"collision mesh owner out of place",
         [](LevelCollisionMeshBlock& b) { b.meshes[0].mesh.owner = decltype(b.meshes[0].mesh.owner)::FromOffset(0x8edecc00u); }},
        {"collision mesh tree without nodes", [](LevelCollisionMeshBlock& b) { b.meshes[1].nodeCount = 0; }},
        {"collision mesh owner face count past its faces", [](LevelCollisionMeshBlock& b) { b.meshes[0].owner.faceCount = 5; }},
        {"records of the level share bytes",
         [](LevelCollisionMeshBlock& b) { b.meshes[1].mesh.faces = b.meshes[0].mesh.faces; }},
    };
    for (const Case& c : cases) {
        // Each case damages a newly loaded section, so no earlier damage can cause the refusal.
        // Comparing the message shows that the intended rule refused it.
        LoadedSection section(built);
        auto* level = section.As<LevelRecord>();
        c.damage(*level->collisionMeshes.Get());
        std::string why;
        EXPECT_FALSE(LevelRecord_Check(level, section.Size(), &why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
    // Cut short inside the block.
    LoadedSection whole(built);
    // Offset() counts from the arena, so subtracting the section's own arena offset gives the
    // block's position within the section.
    const uint32_t blockAt = whole.As<LevelRecord>()->collisionMeshes.Offset() - qel::ArenaOffsetOf(whole.As<void>());
    // Dropping this many bytes keeps blockAt + 8, which ends the section eight bytes into the
    // block. Only the refusal is checked here, not its message.
    LoadedSection cut(built, built.data.size() - blockAt - 8);
    std::string why;
    EXPECT_FALSE(LevelRecord_Check(cut.As<LevelRecord>(), cut.Size(), &why));
}
