// Captured models: projection, clip codes, clipping and fans, and the
// triangles a terrain node hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/backend/pc_captured_model.h"

namespace {

using namespace qel;

// Positions only (12-byte stride); the identity projection keeps the unit
// cube [0, 1]^3 inside.
struct Fixture {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    // The list borrows the vectors' memory, so the fixture must outlive it and its vectors must
    // not be resized meanwhile. Only the stride field follows the argument: the positions stay
    // packed at 12 bytes and the vertex count is the float count divided by 3.
    TerrainCaptureList List(uint32_t stride = 12) const {
        TerrainCaptureList l{};
        l.triangleCount = static_cast<uint32_t>(indices.size() / 3);
        l.indices = indices.data();
        l.vertices = reinterpret_cast<const uint8_t*>(positions.data());
        l.vertexCount = static_cast<uint32_t>(positions.size() / 3);
        l.stride = stride;
        return l;
    }
};

TEST(CapturedModel, ClipCodesNameEveryPlaneAPointLiesBeyond) {
    // Bits 1, 2 and 4 mean x, y or z below 0; bits 8, 16 and 32 mean above w. With w = -2, a
    // coordinate of -1 is both below 0 and above w, so all six are set: 63.
    struct Case {
        float clip[4];
        uint32_t code;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, 0}, {{-1, 0.5f, 0.5f, 1}, 1},  {{0.5f, -1, 0.5f, 1}, 2},
        {{0.5f, 0.5f, -1, 1}, 4},   {{2, 0.5f, 0.5f, 1}, 8},   {{0.5f, 2, 0.5f, 1}, 16},
        {{0.5f, 0.5f, 2, 1}, 32},   {{-1, -1, -1, 1}, 1 | 2 | 4},
        {{-1, -1, -1, -2}, 63},  // behind the eye: beyond both planes of every axis
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureClipCode(c.clip), c.code) << c.clip[0] << " " << c.clip[1];
}

TEST(CapturedModel, TrianglesAreKeptClippedOrDropped) {
    struct Case {
        const char* what;
        std::vector<float> positions;
        std::vector<uint16_t> indices;
        uint32_t stride;
        // Vertices are stored three to a triangle without sharing, so a dropped triangle gives 0
        // and a clipped quad 6.
        size_t vertices;
    } cases[] = {
        {"inside", {0.1f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.1f, 0.9f, 0.5f}, {0, 1, 2}, 12, 3},
        {"two equal indices", {0.1f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.1f, 0.9f, 0.5f}, {0, 1, 1}, 12, 0},
        {"outside one plane", {-1, 0.1f, 0.5f, -2, 0.1f, 0.5f, -1, 0.9f, 0.5f}, {0, 1, 2}, 12, 0},
        // One corner beyond x = 0: the triangle becomes a quad, two triangles.
        {"one corner cut off", {-0.5f, 0.5f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f, 0.9f, 0.5f}, {0, 1, 2}, 12, 6},
        {"an index past the vertices", {0.1f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.1f, 0.9f, 0.5f}, {0, 1, 3}, 12, 0},
        {"a stride shorter than a position", {0.1f, 0.1f, 0.5f, 0.9f, 0.1f, 0.5f, 0.1f, 0.9f, 0.5f}, {0, 1, 2}, 8, 0},
    };
    for (const Case& c : cases) {
        // A new model for each case, so the count starts at zero.
        CapturedModel model(Matrix4{});
        Fixture f{c.positions, c.indices};
        model.CaptureTriangleList(f.List(c.stride));
        EXPECT_EQ(model.Vertices().size(), c.vertices) << c.what;
    }
}

TEST(CapturedModel, ClippedCornersStayOnThePlaneAndCarryTheirProjection) {
    CapturedModel model(Matrix4{});
    // The first corner lies at x = -0.5. Its edges meet x = 0 after 0.5 / 1.4 = 0.357 of their
    // length, at y = 0.357 and y = 0.643. With the two corners kept, that makes four, fanned into
    // two triangles.
    Fixture f{{-0.5f, 0.5f, 0.5f, 0.9f, 0.1f, 0.5f, 0.9f, 0.9f, 0.5f}, {0, 1, 2}};
    model.CaptureTriangleList(f.List());
    ASSERT_EQ(model.Vertices().size(), 6u);
    for (const CapturedVertex& v : model.Vertices()) {
        // The cut points are interpolated, so rounding may put them a hair below 0.
        EXPECT_GE(v.position[0], -1e-6f);
        EXPECT_EQ(v.u, v.position[0]);  // identity projection, w = 1
        EXPECT_EQ(v.v, v.position[1]);
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
}

// The world matrix moves the corners before the projection.
TEST(CapturedModel, TheWorldMatrixAppliesBeforeTheProjection) {
    CapturedModel model(Matrix4{});
    Fixture f{{-5.0f, 0.1f, 0.5f, -4.2f, 0.1f, 0.5f, -5.0f, 0.9f, 0.5f}, {0, 1, 2}};
    Matrix4 world;
    // Row 3 holds the translation. It moves x from -5.0 and -4.2 to 0.1 and 0.9, inside the cube;
    // unmoved, the triangle would lie wholly beyond x = 0 and be dropped.
    world.m[3][0] = 5.1f;
    TerrainCaptureList list = f.List();
    // Stored as a pointer, so the matrix has to live until the capture is done.
    list.world = &world;
    model.CaptureTriangleList(list);
    ASSERT_EQ(model.Vertices().size(), 3u);
    EXPECT_NEAR(model.Vertices()[0].position[0], 0.1f, 1e-5f);
}

}  // namespace
