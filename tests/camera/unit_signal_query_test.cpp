// The segment query over a collision mesh's tree and the faces that carry a
// unit signal.
#include <gtest/gtest.h>

#include <vector>

#include "camera/unit_signal_query.h"
#include "core/containers/scratch.h"
#include "physics/collision_mesh.h"
#include "support/collision_mesh_fixture.h"

namespace {

using qel::Vector3;

// A row of `n` down-facing quads (two faces each) at height 100, each 10
// wide along x, so a segment rising through x = 5 + 10 i hits quad i.
void AddCeiling(testsupport::TestMesh& mesh, int32_t n, uint8_t category = 1, uint8_t flags = 0) {
    for (int32_t i = 0; i < n; ++i) {
        const float x0 = 10.0f * static_cast<float>(i), x1 = x0 + 10.0f;
        // Wound to face down (-z), so an upward segment meets their front.
        mesh.AddTriangle({x0, 0, 100}, {x1, 10, 100}, {x1, 0, 100}, category, flags);
        mesh.AddTriangle({x0, 0, 100}, {x0, 10, 100}, {x1, 10, 100}, category, flags);
    }
}

TEST(MeshSegmentQuery, HitsTheFacesTheSegmentCrossesWithTheirFractions) {
    testsupport::TestMesh mesh;
    AddCeiling(mesh, 8);
    mesh.BuildTree(2);
    const CollisionMesh& m = mesh.Finish(Vector3(1000.0f, 0.0f, 0.0f));
    const uint32_t scratch = qel::ScratchStack_FreeBytes();
    MeshSegmentHit hits[8];
    // World space: the mesh stands 1000 along x.
    const int32_t n = MeshSegmentQuery(m, 64, 16, hits, 8, Vector3(1025.0f, 3.0f, 0.0f), Vector3(1025.0f, 3.0f, 200.0f), 255);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(hits[0].fraction, 0.5f, 1e-5f);
    EXPECT_EQ(qel::ScratchStack_FreeBytes(), scratch) << "the scratch stack is given back";
    // Missing the bounds, and a segment of no length, hit nothing.
    EXPECT_EQ(MeshSegmentQuery(m, 64, 16, hits, 8, Vector3(25.0f, 3.0f, 0.0f), Vector3(25.0f, 3.0f, 200.0f), 255), 0);
    EXPECT_EQ(MeshSegmentQuery(m, 64, 16, hits, 8, Vector3(1025.0f, 3.0f, 100.0f), Vector3(1025.0f, 3.0f, 100.0f), 255),
              0);
}

TEST(MeshSegmentQuery, SkipsFacesOutsideTheClassMaskAndFlaggedFacesAndStopsAtMaxHits) {
    testsupport::TestMesh mesh;
    AddCeiling(mesh, 1, 2);                             // class 2
    AddCeiling(mesh, 1, 1, kCollisionFaceIgnored);      // the same place, flagged 0x40
    mesh.BuildTree(4);
    const CollisionMesh& m = mesh.Finish();
    MeshSegmentHit hits[8];
    const Vector3 a(5.0f, 3.0f, 0.0f), b(5.0f, 3.0f, 200.0f);
    EXPECT_EQ(MeshSegmentQuery(m, 64, 16, hits, 8, a, b, 1), 0) << "class 1 only: the class-1 face is flagged";
    EXPECT_EQ(MeshSegmentQuery(m, 64, 16, hits, 8, a, b, 2), 1);
    // A slanted segment through three stacked ceilings, at most two hits.
    testsupport::TestMesh stack;
    for (float z : {50.0f, 100.0f, 150.0f}) stack.AddQuad(0.0f, 0.0f, 10.0f, 10.0f, z);
    stack.BuildTree(1);
    const CollisionMesh& s = stack.Finish();
    // AddQuad faces up: come from above.
    EXPECT_EQ(MeshSegmentQuery(s, 64, 16, hits, 2, Vector3(5, 3, 200), Vector3(5, 3, 0), 255), 2);
    EXPECT_EQ(MeshSegmentQuery(s, 64, 16, hits, 8, Vector3(5, 3, 200), Vector3(5, 3, 0), 255), 3);
}

TEST(MeshSegmentQuery, DamagedTreesAndOutOfRangeIndicesEndTheirBranchAndDeepTreesStopAtTheStack) {
    testsupport::TestMesh mesh;
    AddCeiling(mesh, 1);
    // A leaf naming faces past the count, a link past the nodes, a bad axis.
    const std::vector<std::vector<CollisionMeshNode>> damaged = {
        {CollisionMeshNode{0, 0, 1, 0, 5, {}}},                                  // faces 1-5 of 2
        {CollisionMeshNode{200, -200, 9, 0, 0, {}}, CollisionMeshNode{0, 0, 0, 0, 2, {}}},   // right child at 9
        {CollisionMeshNode{200, -200, 2, 7, 0, {}}, CollisionMeshNode{0, 0, 0, 0, 2, {}},
         CollisionMeshNode{0, 0, 0, 0, 2, {}}},                                  // axis 7
        {CollisionMeshNode{0, 0, -1, 0, 2, {}}},                                 // a negative first face
    };
    MeshSegmentHit hits[8];
    for (size_t i = 0; i < damaged.size(); ++i) {
        mesh.SetTree(damaged[i]);
        const CollisionMesh& m = mesh.Finish();
        EXPECT_EQ(MeshSegmentQuery(m, static_cast<uint32_t>(damaged[i].size()), 2, hits, 8, Vector3(5, 3, 0),
                                   Vector3(5, 3, 200), 255),
                  0)
            << i;
    }
    // A chain of inner nodes deeper than the scratch stack holds (each left
    // child the next inner node, each right child a leaf of the face the
    // segment misses): the walk stops at its stack's bound, hits nothing and
    // gives the stack back.
    std::vector<CollisionMeshNode> chain;
    const int32_t depth = 400;
    for (int32_t i = 0; i < depth; ++i) chain.push_back(CollisionMeshNode{200, -200, depth, 0, 0, {}});
    for (int32_t i = 0; i < depth; ++i) chain.push_back(CollisionMeshNode{0, 0, 1, 0, 1, {}});
    mesh.SetTree(chain);
    const CollisionMesh& deep = mesh.Finish();
    const uint32_t scratch = qel::ScratchStack_FreeBytes();
    EXPECT_EQ(MeshSegmentQuery(deep, static_cast<uint32_t>(chain.size()), 2, hits, 8, Vector3(5, 3, 0),
                               Vector3(5, 3, 200), 255),
              0);
    EXPECT_EQ(qel::ScratchStack_FreeBytes(), scratch);
}

}  // namespace
