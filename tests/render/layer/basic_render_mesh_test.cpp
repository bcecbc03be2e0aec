// Basic render meshes: own and shared storage, the scratch vertex stream,
// committing into batches, drawing as material primitives and the cone builder.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "../backend/null_system_fixture.h"
#include "core/math/matrix.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/basic_render_mesh.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

// Fills triangle meshes, checks what the containers accept, then follows the triangles into a
// scene's draw lists. AddSquare and BuildConeMesh produce the vertices and indices. The plain
// tests read the arrays back, while the BasicMeshDraw tests draw inside an open scene and count
// the primitives filed there. Shared meshes write to one common pair of scratch arrays, so a
// shared mesh has to be uploaded into batches before another one is built. The scratch vertex
// stream has one holder at a time and must be released before the next request.
const float kZero[4] = {};

// The two low bits of i give the corner: 0 is (x, 0), 1 is (x + 1, 0), 2 is (x, 1) and 3 is (x +
// 1, 1). Indices count from the vertices already present, so squares can be appended one after
// another. Both triangles share the edge 1-2 and wind the same way. Results of the adds are
// ignored, so the caller must have reserved four vertices and two triangles for each square.
void AddSquare(BasicRenderMesh& mesh, float x) {
    const uint16_t base = static_cast<uint16_t>(mesh.GetVertexCount());
    for (int i = 0; i < 4; ++i) {
        const float p[4] = {x + static_cast<float>(i & 1), static_cast<float>(i >> 1), 0.0f, 1.0f};
        mesh.AddVertex(p, kZero, 0.0f, 0.0f);
    }
    mesh.AddTriangle(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    mesh.AddTriangle(static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2));
}

TEST(BasicRenderMesh, OwnStorageRefusesWhatDoesNotFitAndResetKeepsIt) {
    BasicRenderMesh mesh;
    mesh.Reserve(4, 2, false);
    EXPECT_FALSE(mesh.IsShared());
    AddSquare(mesh, 0.0f);
    // One square has used exactly the 4 vertices and 2 triangles reserved, so one more of either
    // is refused and the counts stay put.
    EXPECT_FALSE(mesh.AddVertex(kZero, kZero, 0.0f, 0.0f));
    EXPECT_FALSE(mesh.AddTriangle(0, 1, 2));
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetTriangleCount(), 2);
    // Vertex 3 has both corner bits set, so it sits at (1, 1).
    const BasicRenderMesh::Vertex& v = mesh.GetVertexArray()[3];
    EXPECT_EQ(v.position[0], 1.0f);
    EXPECT_EQ(v.position[1], 1.0f);
    // The same storage seen as plain floats: three whole vertices further on comes the x of vertex
    // 3.
    EXPECT_EQ(mesh.GetVertices()[3 * BasicRenderMesh::kFloatsPerVertex], 1.0f);
    // Reset clears the counts but keeps the allocation, which the unchanged pointer shows; Release
    // gives the allocation up and leaves capacity 0.
    BasicRenderMesh::Vertex* storage = mesh.GetVertexArray();
    mesh.Reset();
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetVertexArray(), storage);
    mesh.Release();
    EXPECT_EQ(mesh.GetVertexArray(), nullptr);
    EXPECT_EQ(mesh.GetVertexCapacity(), 0);
    EXPECT_FALSE(mesh.AddVertex(kZero, kZero, 0.0f, 0.0f));
    // Negative sizes count as zero.
    mesh.Reserve(-5, -1, false);
    EXPECT_EQ(mesh.GetVertexCapacity(), 0);
    EXPECT_EQ(mesh.GetTriangleCapacity(), 0);
}

TEST(BasicRenderMesh, SharedMeshesBuildInTheScratchArrays) {
    BasicRenderMesh a, b;
    // The sizes asked for have no effect on a shared mesh: 4 and 0 both end up with the full
    // scratch capacity.
    a.Reserve(4, 4, true);
    b.Reserve(0, 0, true);
    EXPECT_EQ(a.GetVertexCapacity(), BasicRenderMesh::kScratchVertexCapacity);
    EXPECT_EQ(a.GetTriangleCapacity(), BasicRenderMesh::kScratchTriangleCapacity);
    EXPECT_EQ(a.GetVertexArray(), b.GetVertexArray());
    EXPECT_FALSE(a.Upload());  // nothing built
}

TEST(ScratchVertices, OneUserAtATimeAndAtMostTheStreamsSize) {
    const struct {
        int32_t request;
        bool granted;
        // The count goes in as the request and comes out as the grant: 5000 is cut to 2048, while
        // a refused request such as -3 is left as it was.
        int32_t count;
    } cases[] = {{0, false, 0}, {-3, false, -3}, {1, true, 1}, {2048, true, 2048}, {5000, true, 2048}};
    for (const auto& c : cases) {
        int32_t count = c.request;
        BasicRenderMesh::DrawVertex* stream = AcquireScratchVertices(count);
        EXPECT_EQ(stream != nullptr, c.granted) << c.request;
        EXPECT_EQ(count, c.count) << c.request;
        if (!stream) continue;
        int32_t again = 10;
        // Still held from the call above, so a second request gets null. Without the release
        // below, the next row would be refused too.
        EXPECT_EQ(AcquireScratchVertices(again), nullptr);
        ReleaseScratchVertices();
    }
}

TEST(ConeMesh, RingsAreCountedSoEveryBandHasBothRings) {
    // A ring has one vertex per segment and there is one ring more than bands: 20 segments and 20
    // bands give 21 x 20 = 420 vertices and 20 x 20 x 2 = 800 triangles.
    const struct {
        float first, last, height;
        int32_t segments, rings;
        int32_t vertices, triangles;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, 20, 20, 420, 800},
        {0.0f, 1.0f, 3.0f, 7, 10, 77, 140},   // 0.1 summed ten times is not 1
        {0.3f, 0.9f, 2.0f, 5, 7, 40, 70},
        {2.0f, 2.0f, 1.0f, 4, 3, 16, 0},      // a cylinder's rings, no bands
        {2.0f, 1.0f, 1.0f, 4, 3, 0, 0},       // shrinking: nothing
    };
    for (const auto& c : cases) {
        BasicRenderMesh mesh;
        mesh.Reserve(1000, 1000, false);
        // A shrinking cone still returns true; it just adds nothing.
        ASSERT_TRUE(BuildConeMesh(mesh, c.first, c.last, c.height, c.segments, c.rings)) << c.segments;
        EXPECT_EQ(mesh.GetVertexCount(), c.vertices) << c.segments;
        EXPECT_EQ(mesh.GetTriangleCount(), c.triangles) << c.segments;
        for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t)
            for (uint16_t i : mesh.GetTriangles()[t].index) ASSERT_LT(i, mesh.GetVertexCount());
        if (c.vertices == 0) continue;
        const BasicRenderMesh::Vertex* v = mesh.GetVertexArray();
        // With 77 vertices and 7 segments the last ring starts at 70.
        const BasicRenderMesh::Vertex& last = v[mesh.GetVertexCount() - c.segments];  // last ring, angle 0
        EXPECT_FLOAT_EQ(v[0].position[0], c.first);
        // The first ring lies at z = 5, not 0, so the last is at 5 plus the height.
        EXPECT_EQ(v[0].position[2], 5.0f);
        EXPECT_FLOAT_EQ(last.position[0], c.last);
        EXPECT_FLOAT_EQ(last.position[2], 5.0f + c.height);
    }
}

TEST(ConeMesh, FaceNormalsAreUnitAndPointOutward) {
    BasicRenderMesh mesh;
    mesh.Reserve(500, 1000, false);
    ASSERT_TRUE(BuildConeMesh(mesh, 0.0f, 1.0f, 1.0f, 20, 20));
    const BasicRenderMesh::Vertex* v = mesh.GetVertexArray();
    // Vertices of the first ring take their face's normal (the tip's
    // coincident corners keep theirs from a face that has an area).
    for (int32_t i = 20; i < 40; ++i) {
        const float* n = v[i].attribute;
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f) << i;
        // Outward from the axis: the normal follows the vertex's direction.
        EXPECT_GT(n[0] * v[i].position[0] + n[1] * v[i].position[1], 0.0f) << i;
    }
}

TEST(ConeMesh, RefusesBadCountsAndConesThatDoNotFit) {
    BasicRenderMesh mesh;
    mesh.Reserve(100, 100, false);
    EXPECT_FALSE(BuildConeMesh(mesh, 0.0f, 1.0f, 1.0f, 0, 5));
    EXPECT_FALSE(BuildConeMesh(mesh, 0.0f, 1.0f, 1.0f, 5, 0));
    EXPECT_FALSE(BuildConeMesh(mesh, 0.0f, std::nanf(""), 1.0f, 5, 5));
    // It needs 420 vertices and 800 triangles against 100 of each, and the refusal leaves the mesh
    // empty, not partly filled.
    EXPECT_FALSE(BuildConeMesh(mesh, 0.0f, 1.0f, 1.0f, 20, 20));  // 420 vertices
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetTriangleCount(), 0);
}

// Keeps a frame and a scene open for the whole test, because Draw files into the current scene and
// Drawn reads that scene's lists before they are closed.
class BasicMeshDraw : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so the device may be null. The scene closes
        // before its frame, and the frames are flushed before the device goes.
        if (device) {
            device->EndScene();
            device->EndFrame();
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // Triangle counts of the material primitives filed in the scene, in order made.
    std::vector<uint32_t> Drawn() const {
        // A primitive filed in several lists is counted once.
        std::set<const RenderDrawable*> seen;
        std::vector<const PCNGAPrimitive*> prims;
        PCScene* scene = device->CurrentScene();
        for (int i = 0; i < PCScene::kListCount; ++i)
            for (DrawListNode* n = scene->m_lists[i].First(); n; n = n->next)
                if (auto* p = dynamic_cast<const PCNGAPrimitive*>(n->drawable); p && seen.insert(p).second)
                    prims.push_back(p);
        std::sort(prims.begin(), prims.end());  // frame-heap order is creation order
        std::vector<uint32_t> out;
        for (const PCNGAPrimitive* p : prims) out.push_back(p->PrimitiveCount());
        return out;
    }
    PCRenderDevice* device = nullptr;
};

TEST_F(BasicMeshDraw, OwnMeshesDrawThroughTheStreamInPiecesThatFit) {
    BasicRenderMesh mesh;
    // 500 squares use all 2,000 vertices and 1,000 of the 1,100 triangles, which leaves room for
    // the bad one.
    mesh.Reserve(2000, 1100, false);
    for (int i = 0; i < 500; ++i) AddSquare(mesh, static_cast<float>(i));  // 1,000 triangles
    mesh.AddTriangle(0, 1, 2000);                                          // names a missing vertex: skipped
    // Triangles are expanded to three stream vertices each: 682 x 3 = 2,046 fit, and the remaining
    // 318 go into a second piece.
    mesh.Draw(Matrix4{}, nullptr, nullptr);
    // 2,048 vertices hold 682 whole triangles.
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{682, 318}));
    // The stream was given back.
    int32_t count = 1;
    ASSERT_NE(AcquireScratchVertices(count), nullptr);
    mesh.Draw(Matrix4{}, nullptr, nullptr);  // the stream is taken: nothing more
    ReleaseScratchVertices();
    EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(BasicMeshDraw, SharedMeshesUploadIntoBatchesAndDrawThem) {
    BasicRenderMesh mesh;
    mesh.Reserve(0, 0, true);
    ASSERT_TRUE(BuildConeMesh(mesh, 0.0f, 1.0f, 1.0f, 20, 20));  // 800 triangles
    ASSERT_TRUE(mesh.Upload());
    ASSERT_EQ(mesh.GetBatchCount(), 2);
    EXPECT_EQ(mesh.GetBatch(0).vertexCount, 682 * 3);
    EXPECT_EQ(mesh.GetBatch(1).vertexCount, 118 * 3);
    // A batch holds the expanded corners: position, u, v, then the normal.
    const BasicRenderMesh::Triangle& t = mesh.GetTriangles()[0];
    // Corners are written in index order, so the third corner of triangle 0 is at block[2].
    const BasicRenderMesh::Vertex& corner = mesh.GetVertexArray()[t.index[2]];
    const BasicRenderMesh::DrawVertex& drawn = mesh.GetBatch(0).block[2];
    EXPECT_EQ(drawn.x, corner.position[0]);
    EXPECT_EQ(drawn.z, corner.position[2]);
    EXPECT_EQ(drawn.ax, corner.attribute[0]);
    EXPECT_EQ(drawn.az, corner.attribute[2]);
    // Building another shared mesh reuses the scratch arrays; the batches stay.
    BasicRenderMesh other;
    // This overwrites the arrays the first cone was built in, so the 682 and 118 drawn below can
    // only come from its batches.
    other.Reserve(0, 0, true);
    ASSERT_TRUE(BuildConeMesh(other, 0.0f, 2.0f, 1.0f, 4, 1));
    mesh.Draw(Matrix4{}, nullptr, nullptr);
    EXPECT_EQ(Drawn(), (std::vector<uint32_t>{682, 118}));
    // Reserve gives the batches back.
    mesh.Reserve(0, 0, true);
    EXPECT_EQ(mesh.GetBatchCount(), 0);
}

TEST_F(BasicMeshDraw, TheLayersConeMeshesAreBuiltAndReleased) {
    BuildConeMeshes();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(GetGlobalBasicMesh(i).IsShared());
        EXPECT_EQ(GetGlobalBasicMesh(i).GetBatchCount(), 2) << i;
    }
    BuildConeMeshes();  // again: the old batches are given back first (the sanitizer build checks)
    // The global meshes outlive the test, so their batches are given back here, while the device
    // still exists.
    ReleaseGlobalBasicMeshes();
    EXPECT_EQ(GetGlobalBasicMesh(0).GetBatchCount(), 0);
}

}  // namespace
