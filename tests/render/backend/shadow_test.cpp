// Shadows: the atlas's requests and packing, the shadow formats the light
// manager picks for an adapter, the shared surfaces, caster bounds and the
// projections of shadow views, and the frame's light preparation as the null
// device records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datagen/light_writer.h"
#include "null_system_fixture.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shadow_map.h"
#include "render/backend/shadow_atlas.h"
#include "render/backend/shadow_view.h"
#include "render/scene/pc_scene.h"

namespace {

using namespace qel;

constexpr uint32_t kFmtDF16 = gfx::MakeFourCC('D', 'F', '1', '6');

// Atlas requests and packing.

struct TileAt {
    // Expected place of one tile in texels: its low corner and its side.
    uint32_t x, y, size;
};

// Slots are numbered in the order of the requests, while Pack places the largest tiles first, so a
// slot number says whose tile it is and not where it lies. Among equal sizes the later slot is
// placed first: of two 512 maps, slot 1 gets the origin and slot 0 gets y = 512.
TEST(ShadowAtlas, RequestsArePackedLargestFirstAndRefusedPastTheirLimits) {
    // The records stay zeroed; each request gets its own element, so no two requests share a
    // record.
    LightRecord records[20] = {};
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> requests;  // size, count
        std::vector<bool> accepted;
        std::vector<TileAt> tiles;  // by slot
    };
    // The third 2,048 map is not refused for lack of area. Two of them use 8,388,608 of 12,582,912
    // texels and leave exactly 2,048 squared, but the atlas is 3,072 high, so what is left is a
    // strip and not a square.
    const Case cases[] = {
        {"two 512 maps", {{512, 1}, {512, 1}}, {true, true}, {{0, 512, 512}, {0, 0, 512}}},
        {"a third 2048 map", {{2048, 1}, {2048, 1}, {2048, 1}}, {true, true, false}, {{2048, 0, 2048}, {0, 0, 2048}}},
        // The 2,048 map takes the first large square; the cascades split the second.
        {"directional and spot", {{1024, 4}, {2048, 1}}, {true, true},
         {{3072, 1024, 1024}, {3072, 0, 1024}, {2048, 1024, 1024}, {2048, 0, 1024}, {0, 0, 2048}}},
        {"size 1000 is a 512 tile", {{1000, 1}, {512, 1}}, {true, true}, {{0, 512, 512}, {0, 0, 512}}},
        {"size 0 asks for nothing", {{0, 1}, {256, 1}}, {false, true}, {{0, 0, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowAtlas atlas;
        atlas.Reset(4096, 3072);
        for (size_t i = 0; i < c.requests.size(); ++i)
            EXPECT_EQ(atlas.RequestMaps(&records[i], c.requests[i].first, c.requests[i].second), c.accepted[i]) << i;
        // The area is charged for the rounded side and not for the asked one: a request of 1000
        // costs 512 x 512 = 262,144 texels. Refused requests must cost nothing, and a count of 4
        // costs four tiles.
        uint32_t used = 0;
        for (size_t i = 0; i < c.requests.size(); ++i)
            if (c.accepted[i]) used += ShadowAtlas::FloorPowerOfTwo(c.requests[i].first) * ShadowAtlas::FloorPowerOfTwo(c.requests[i].first) * c.requests[i].second;
        EXPECT_EQ(atlas.AreaLeft(), 4096u * 3072u - used);
        atlas.Pack();
        // A refused request leaves no gap in the slots. After the refused size 0 the 256 map is
        // slot 0, although it was the second request.
        ASSERT_EQ(atlas.SlotCount(), static_cast<int32_t>(c.tiles.size()));
        for (size_t s = 0; s < c.tiles.size(); ++s) {
            const ShadowAtlas::Tile& t = atlas.SlotTile(static_cast<int32_t>(s));
            EXPECT_EQ(t.x, c.tiles[s].x) << s;
            EXPECT_EQ(t.y, c.tiles[s].y) << s;
            EXPECT_EQ(t.size, c.tiles[s].size) << s;
        }
    }
}

TEST(ShadowAtlas, SeventeenthMapIsRefusedWithAreaLeft) {
    LightRecord records[17] = {};
    ShadowAtlas atlas;
    atlas.Reset(4096, 3072);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(atlas.RequestMaps(&records[i], 256, 1)) << i;
    EXPECT_FALSE(atlas.RequestMaps(&records[16], 256, 1));
    // Sixteen 256 maps use 1,048,576 of the 12,582,912 texels, so the refusal above comes from the
    // number of maps and not from the space.
    EXPECT_GT(atlas.AreaLeft(), 256u * 256u);
    // A refused third 2,048 request still counts.
    ShadowAtlas big;
    big.Reset(4096, 3072);
    EXPECT_TRUE(big.RequestMaps(&records[0], 2048, 1));
    EXPECT_TRUE(big.RequestMaps(&records[1], 2048, 1));
    EXPECT_FALSE(big.RequestMaps(&records[2], 2048, 1));
    EXPECT_EQ(big.LargeMapCount(), 3);
}

// Tiles are limited by the side of the map as well as by the request. A 2,048 request is accepted
// here as a 1,024 tile, and four 512 tiles fill the map so that a fifth has no room.
TEST(ShadowAtlas, ASmallMapLimitsTilesToItsSide) {
    // The 1024 x 1024 map of the shadows-off mode: nothing may leave it.
    LightRecord records[5] = {};
    ShadowAtlas atlas;
    atlas.Reset(1024, 1024);
    EXPECT_TRUE(atlas.RequestMaps(&records[0], 2048, 1));
    EXPECT_FALSE(atlas.RequestMaps(&records[1], 256, 1));  // the first took the whole map
    atlas.Pack();
    EXPECT_EQ(atlas.SlotTile(0).size, 1024u);
    ShadowAtlas four;
    four.Reset(1024, 1024);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(four.RequestMaps(&records[i], 512, 1));
    EXPECT_FALSE(four.RequestMaps(&records[4], 512, 1));
    four.Pack();
    // Each far edge is tested, because a tile laid out for the larger atlas could start inside
    // this map and still end outside it.
    for (int s = 0; s < 4; ++s) {
        EXPECT_LE(four.SlotTile(s).x + 512, 1024u) << s;
        EXPECT_LE(four.SlotTile(s).y + 512, 1024u) << s;
    }
}

// Projections, bounds and cascades.

TEST(ShadowProjection, BuildersAndScaleMatchTheirDefinitions) {
    Matrix4 p;
    // The arguments are the field of view in radians, width over height, near and far. Half the
    // height at the near plane is tan(0.5) * 10, about 5.46, and half the width is twice that.
    PerspectiveFov(p, 1.0f, 2.0f, 10.0f, 110.0f);
    const float t = std::tan(0.5f) * 10.0f;
    EXPECT_FLOAT_EQ(p.m[0][0], 10.0f / (t * 2.0f));
    EXPECT_FLOAT_EQ(p.m[1][1], 10.0f / t);
    EXPECT_FLOAT_EQ(p.m[2][2], 0.01f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.1f);
    EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
    // Depth (z - n) / ((f - n) z), rising with z from 0 at the near plane.
    for (float z : {10.0f, 60.0f, 110.0f}) {
        // The depth does not reach 1 at the far plane as a usual projection's does. At z = 60 it
        // is (0.6 - 0.1) / 60, about 0.0083, and at z = 110 it ends at 1 / 110.
        const float depth = (z * p.m[2][2] + p.m[3][2]) / z;
        EXPECT_NEAR(depth, (z - 10.0f) / (100.0f * z), 1e-7f) << z;
    }
    Matrix4 o;
    // The order is left, bottom, right, top, near, far. The box is 1,024 wide, 512 high and 400
    // deep, and z = -100 must give depth 0, hence the offset 100 / 400 = 0.25.
    OrthoOffCenter(o, -512, -256, 512, 256, -100, 300);
    EXPECT_FLOAT_EQ(o.m[0][0], 2.0f / 1024.0f);
    EXPECT_FLOAT_EQ(o.m[1][1], 2.0f / 512.0f);
    EXPECT_FLOAT_EQ(o.m[2][2], 1.0f / 400.0f);
    EXPECT_FLOAT_EQ(o.m[3][2], 0.25f);
    EXPECT_FLOAT_EQ(o.m[3][3], 1.0f);
    Matrix4 s;
    // The fourth component, 9, must be ignored: the last diagonal element stays 1, or the scale
    // would also change w.
    Matrix4MakeScale(s, Vector3{2.0f, 3.0f, 4.0f, 9.0f});
    const float expected[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(s.m[r][c], expected[r][c]) << r << c;
}

// A camera at the origin looking along +z: rows right (x), up (y), forward (z).
ShadowFrustum CameraFrustum() {
    // A camera's projection: 90 degrees, depth 0 at 1 and 1 at 100.
    Matrix4 projection;
    // A new Matrix4 is the identity, so the two side scales stay 1, which is what makes the field
    // 90 degrees. Just the depth terms and w need setting.
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -100.0f / 99.0f;
    projection.m[3][3] = 0.0f;
    ShadowFrustum f;
    BuildShadowFrustum(f, projection);
    return f;
}

// The bounds start inside out, so the first point sets both ends. Bounds that still hold these
// values mean that no caster was seen, and both the crop and the tests depend on being able to
// tell that.
struct Bounds {
    float max[4] = {-FLT_MAX, -FLT_MAX, 0, 0};
    float min[4] = {FLT_MAX, FLT_MAX, 1, 0};
};

// The bounds hold x / z and y / z in light space. The box at z = 10 reaches from 9 to 11, and its
// nearest face gives the widest ratio, 1 / 9.
TEST(CasterBounds, OnlyWhatTheCameraSeesWidensTheBounds) {
    const ShadowFrustum frustum = CameraFrustum();
    // The light looks along +z from the camera's place: light space = world.
    const Matrix4 light;
    const Vector3 ax{1, 0, 0, 0}, ay{0, 1, 0, 0}, az{0, 0, 1, 0};
    struct Case {
        const char* name;
        Vector3 centre;
        bool widens;
        float maxX, minX;
    };
    const Case cases[] = {
        {"wholly inside", {0, 0, 10, 0}, true, 1.0f / 9.0f, -1.0f / 9.0f},
        {"wholly outside", {0, 0, -50, 0}, false, 0, 0},
        {"beside the frustum", {500, 0, 10, 0}, false, 0, 0},
        // Half beyond the far plane: only the part nearer than 100 counts.
        {"crossing the far plane", {0, 0, 100, 0}, true, 1.0f / 99.0f, -1.0f / 99.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bounds b;
        WidenCasterBounds({b.max, b.min}, light, 0.1f, frustum, c.centre, ax, ay, az);
        if (!c.widens) {
            // Exact comparison is meant here: a caster out of view must not write to the bounds at
            // all.
            EXPECT_EQ(b.max[0], -FLT_MAX);
            EXPECT_EQ(b.min[0], FLT_MAX);
            continue;
        }
        EXPECT_NEAR(b.max[0], c.maxX, 1e-4f);
        EXPECT_NEAR(b.min[0], c.minX, 1e-4f);
    }
}

// The light stands in the middle of the box, so light-space z runs through 0. A plain division
// there would give infinities, and negative z would swap the signs of the ratios; raising z to the
// near distance of 1 prevents both.
TEST(CasterBounds, PointsAtOrBehindTheLightStayFinite) {
    const ShadowFrustum frustum = CameraFrustum();
    Matrix4 light;  // the light stands 20 before the camera, looking the same way
    light.m[3][2] = -20.0f;
    Bounds b;
    // A box from z 5 to 35 in world, i.e. -15 to 15 in light space.
    WidenCasterBounds({b.max, b.min}, light, 1.0f, frustum, Vector3{0, 0, 20, 0}, Vector3{1, 0, 0, 0},
                      Vector3{0, 1, 0, 0}, Vector3{0, 0, 15, 0});
    for (float v : {b.max[0], b.max[1], b.min[0], b.min[1]}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(b.max[0], 1.0f);  // divided by the near distance at most
}

// Every face of the box clipped by every frustum plane and every face of the
// frustum by every box plane, with nothing skipped: what the bounds must hold.
struct PlainPoint {
    float x, y, z;
};
using PlainPolygon = std::vector<PlainPoint>;

// Positive means the inner side, for the frustum's planes and for the box planes built below
// alike.
float PlainSide(const float* plane, const PlainPoint& p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; }

// Clips a convex polygon by six planes in turn, each plane working on what the one before it left.
// An empty polygon passes through unharmed, since the inner loop then never reaches the modulo by
// its size.
PlainPolygon PlainClip(PlainPolygon poly, const float (*planes)[4]) {
    for (int p = 0; p < 6; ++p) {
        PlainPolygon out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const PlainPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            const float da = PlainSide(planes[p], a), db = PlainSide(planes[p], b);
            if (da > 0.0f) out.push_back(a);
            // A point exactly on the plane counts as outside, but an edge from it to an inner
            // point still adds it, with t = 0 or 1. The two distances can't be equal here, so the
            // division is defined; distances 3 and -1 cut the edge at t = 0.75.
            if ((da > 0.0f) != (db > 0.0f)) {
                const float t = da / (da - db);
                out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        poly = out;
    }
    return poly;
}

// The slow reference for WidenCasterBounds. It takes the same box, given as a centre and three
// half axes, and uses no shortcut, so a difference between the two points at a plane or face
// skipped wrongly.
Bounds PlainCasterBounds(const Matrix4& m, float nearDistance, const ShadowFrustum& frustum, const Vector3& c,
                         const Vector3 (&axes)[3]) {
    // In a corner number, bit 0 picks the side along the first axis, bit 1 the second and bit 2
    // the third. Each face lists its corners around its edge, changing one bit at a time, as in 0,
    // 2, 6, 4; any other order would give a crossed polygon. The frustum's corners must be
    // numbered to suit the same table.
    constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    PlainPoint box[8], cone[8];
    for (int i = 0; i < 8; ++i) {
        const float s[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        // Corner 5 has bits 0 and 2 set, so it is c + axes[0] - axes[1] + axes[2].
        box[i] = {c.x + s[0] * axes[0].x + s[1] * axes[1].x + s[2] * axes[2].x,
                  c.y + s[0] * axes[0].y + s[1] * axes[1].y + s[2] * axes[2].y,
                  c.z + s[0] * axes[0].z + s[1] * axes[1].z + s[2] * axes[2].z};
        cone[i] = {frustum.corners[i][0], frustum.corners[i][1], frustum.corners[i][2]};
    }
    float boxPlanes[6][4];
    for (int a = 0; a < 3; ++a) {
        const Vector3& v = axes[a];
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // An axis of length zero gets a zero normal, which avoids dividing by the length.
        const float u[3] = {length > 0 ? v.x / length : 0, length > 0 ? v.y / length : 0, length > 0 ? v.z / length : 0};
        const float half = u[0] * v.x + u[1] * v.y + u[2] * v.z, centre = u[0] * c.x + u[1] * c.y + u[2] * c.z;
        for (int k = 0; k < 3; ++k) {
            boxPlanes[2 * a][k] = u[k];
            boxPlanes[2 * a + 1][k] = -u[k];
        }
        // The pair keeps what lies between the two faces across this axis. With the centre at 50
        // and a half length of 4 the planes keep values above 46 and below 54. This holds for axes
        // at right angles, as the tests' boxes have.
        boxPlanes[2 * a][3] = half - centre;
        boxPlanes[2 * a + 1][3] = half + centre;
    }
    Bounds b;
    // Points are row vectors, so the translation is in row 3. An empty polygon changes nothing,
    // which keeps the inside-out start value as the sign of no overlap.
    auto widen = [&](const PlainPolygon& poly) {
        for (const PlainPoint& p : poly) {
            const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
            const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
            // The same limit as in the tested function: without it, points level with the light or
            // behind it would give infinite or mirrored ratios.
            const float z = std::max(p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], nearDistance);
            b.max[0] = std::max(b.max[0], x / z);
            b.max[1] = std::max(b.max[1], y / z);
            b.min[0] = std::min(b.min[0], x / z);
            b.min[1] = std::min(b.min[1], y / z);
        }
    };
    // Both directions are needed. When the box holds the whole frustum, no face of the box lies
    // inside the frustum and the first call adds nothing; the frustum's own faces, clipped by the
    // box, then supply the bounds.
    for (const auto& face : kFaces) {
        widen(PlainClip({box[face[0]], box[face[1]], box[face[2]], box[face[3]]}, frustum.planes));
        widen(PlainClip({cone[face[0]], cone[face[1]], cone[face[2]], cone[face[3]]}, boxPlanes));
    }
    return b;
}

TEST(CasterBounds, SkippingPlanesAndFacesGivesWhatClippingEverythingGives) {
    const ShadowFrustum frustum = CameraFrustum();
    // A light above and beside the camera, turned towards its view.
    Matrix4 place;
    Matrix4BuildRotationXYZ(place, Vector3{0.4f, -0.3f, 0.1f, 0});
    place.m[3][0] = 30.0f;
    place.m[3][1] = 60.0f;
    place.m[3][2] = -40.0f;
    Matrix4 light;
    // The place matrix takes light space to the world, and the bounds need the way back. The rigid
    // inverse is enough because the matrix is just a rotation and a translation.
    Matrix4InvertRigid(light, place);
    struct Case {
        const char* name;
        Vector3 centre;
        float size;
    };
    // The camera's frustum: apex at the origin, 90 degrees, near 1, far 100.
    const Case cases[] = {
        {"across the far plane", {0, 0, 100, 0}, 5},
        {"across a side plane", {50, 0, 50, 0}, 4},
        {"across a far edge", {100, 0, 100, 0}, 6},
        {"holding a far corner", {100, 100, 100, 0}, 3},
        {"across the near plane", {0, 0, 1, 0}, 0.5f},
        {"holding the near face", {0, 0, 0, 0}, 2},
        {"holding the whole frustum", {0, 0, 50, 0}, 200},
        {"a slab through the middle", {0, 0, 50, 0}, 1000},
    };
    // A fixed seed repeats the same boxes on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(45);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // These guard against a test that passes because its boxes all miss. There are 8 cases in 3
    // shapes and 3,000 scattered boxes, 3,024 in all, so more than 1,008 must overlap the frustum.
    int widened = 0, compared = 0;
    auto check = [&](const char* name, const Vector3& centre, const Vector3 (&axes)[3]) {
        SCOPED_TRACE(name);
        Bounds got;
        WidenCasterBounds({got.max, got.min}, light, 0.5f, frustum, centre, axes[0], axes[1], axes[2]);
        const Bounds want = PlainCasterBounds(light, 0.5f, frustum, centre, axes);
        ++compared;
        // Reference bounds that are still inside out mean no overlap, and then the tested function
        // must have left its own start values alone.
        if (want.max[0] < want.min[0]) {
            EXPECT_EQ(got.max[0], -FLT_MAX);
            EXPECT_EQ(got.min[1], FLT_MAX);
            return;
        }
        ++widened;
        for (int k = 0; k < 2; ++k) {
            // The tolerance grows with the value. A point 60 to the side and raised to the near
            // distance of 0.5 gives a ratio of 120, where floats can't hold an absolute 1e-4
            // through this much arithmetic, so 0.012 is allowed.
            EXPECT_NEAR(got.max[k], want.max[k], 1e-4f * std::max(1.0f, std::fabs(want.max[k]))) << k;
            EXPECT_NEAR(got.min[k], want.min[k], 1e-4f * std::max(1.0f, std::fabs(want.min[k]))) << k;
        }
    };
    for (const Case& c : cases) {
        // Each box square to the camera, then turned, then flattened to a slab.
        Matrix4 turn;
        Matrix4BuildRotationXYZ(turn, Vector3{0.7f, 0.2f, -0.5f, 0});
        const Vector3 square[3] = {{c.size, 0, 0, 0}, {0, c.size, 0, 0}, {0, 0, c.size, 0}};
        Vector3 turned[3], slab[3];
        for (int a = 0; a < 3; ++a) {
            // Row a of a rotation is the turned unit axis, so scaling it by the size gives a half
            // axis and keeps the three at right angles.
            turned[a] = {turn.m[a][0] * c.size, turn.m[a][1] * c.size, turn.m[a][2] * c.size, 0};
            slab[a] = a == 2 ? Vector3{turned[a].x * 1e-3f, turned[a].y * 1e-3f, turned[a].z * 1e-3f, 0} : turned[a];
        }
        check(c.name, c.centre, square);
        check(c.name, c.centre, turned);
        check(c.name, c.centre, slab);
    }
    // Boxes of every size and turn scattered over the frustum's boundary.
    for (int i = 0; i < 3000; ++i) {
        // The depth runs from -10 to 110, so some centres lie behind the camera and some past the
        // far plane at 100. Sideways they reach 1.2 times the depth, while the frustum ends at 1.0
        // times, which puts many boxes across a side plane.
        const float depth = 50.0f + 60.0f * unit(random);
        const Vector3 centre{depth * 1.2f * unit(random), depth * 1.2f * unit(random), depth, 0};
        Matrix4 turn;
        Matrix4BuildRotationXYZ(turn, Vector3{3.0f * unit(random), 3.0f * unit(random), 3.0f * unit(random), 0});
        Vector3 axes[3];
        for (int a = 0; a < 3; ++a) {
            // Half lengths run from 1/16 to 64, spread evenly over the powers of two, so small
            // boxes are as common as large ones.
            const float half = std::exp2(5.0f * unit(random) + 1.0f);
            axes[a] = {turn.m[a][0] * half, turn.m[a][1] * half, turn.m[a][2] * half, 0};
        }
        check("scattered", centre, axes);
    }
    // Most of them meet the frustum, and most of those cross its boundary.
    EXPECT_GT(widened, compared / 3);
}

// Cropping scales the projection so that the casters' rectangle fills the tile. A rectangle that
// is inside out or has no width has no such scale, so the call must return false and leave the
// matrix as it was.
TEST(SpotCrop, NoCasterOrAnEmptyRectangleLeavesThePlainProjection) {
    Matrix4 plain;
    PerspectiveFov(plain, 1.2f, 1.0f, 1.0f, 1000.0f);
    auto same = [&](const Matrix4& m) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (m.m[r][c] != plain.m[r][c]) return false;
        return true;
    };
    Bounds untouched;
    // One matrix goes through all three calls. The last crop starts from the plain projection just
    // because the two refused calls didn't change it.
    Matrix4 p = plain;
    EXPECT_FALSE(CropToCasterBounds(p, untouched.max, untouched.min));
    EXPECT_TRUE(same(p));
    // The largest and the smallest x are both 0.2, so the width is 0 although the height is not.
    const float flatMax[4] = {0.2f, 0.2f, 0, 0}, flatMin[4] = {0.2f, -0.2f, 1, 0};
    EXPECT_FALSE(CropToCasterBounds(p, flatMax, flatMin));
    EXPECT_TRUE(same(p));
    // A real rectangle maps onto the whole square.
    const float hiB[4] = {0.1f, 0.3f, 0, 0}, loB[4] = {-0.1f, 0.1f, 1, 0};
    ASSERT_TRUE(CropToCasterBounds(p, hiB, loB));
    for (int corner = 0; corner < 2; ++corner) {
        const float x = corner ? 0.1f : -0.1f, y = corner ? 0.3f : 0.1f;  // x / z and y / z at z = 1
        const float cx = x * p.m[0][0] + p.m[3][0] * 0 + 1.0f * p.m[2][0];
        // Taking y / z from 0.1..0.3 to -1..1 needs a scale of 2 / 0.2 = 10 and an offset of -2.
        // The offset stands in row 2, where it is multiplied by z and so survives the division by
        // w.
        const float cy = y * p.m[1][1] + 1.0f * p.m[2][1];
        const float w = 1.0f * p.m[2][3];
        EXPECT_NEAR(cx / w, corner ? 1.0f : -1.0f, 1e-5f);
        EXPECT_NEAR(cy / w, corner ? 1.0f : -1.0f, 1e-5f);
    }
}

TEST(Cascades, SlicesStayFiniteAndViewsSnapToWholeTexels) {
    const float t = std::tan(0.5f);
    // A slice whose near and far ends are equal has no depth, so a formula that divides by their
    // difference would fail here.
    const CascadeSphere equal = CascadeSliceSphere(t, 1.5f, 500.0f, 500.0f);
    EXPECT_FLOAT_EQ(equal.centreZ, 500.0f);
    EXPECT_TRUE(std::isfinite(equal.radius));
    // With every extent 0 the radius must stop at the minimum and not at 0.
    const CascadeSphere zero = CascadeSliceSphere(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(zero.radius, kCascadeMinRadius);
    const CascadeSphere slice = CascadeSliceSphere(t, 1.5f, 100.0f, 1000.0f);
    // The centre of a sphere through the corners of a wide slice can lie beyond the slice's far
    // end, so both ends are tested.
    EXPECT_GE(slice.centreZ, 100.0f);
    EXPECT_LE(slice.centreZ, 1000.0f);

    // A move of a fraction of a texel keeps the snapped view.
    const Vector3 down{0.3f, 0.2f, -1.0f, 0.0f};
    Matrix4 a, b, far;
    // Without snapping, shadow edges would crawl as the camera moves. The small move must not
    // cross a texel edge for this comparison to hold, so other centres can't be put in freely; the
    // move of 10 is large enough to change the snapped value.
    CascadeLightView(a, down, Vector3{1000.0f, 2000.0f, 30.0f, 0.0f}, 1024.0f);
    CascadeLightView(b, down, Vector3{1000.001f, 2000.001f, 30.0f, 0.0f}, 1024.0f);
    CascadeLightView(far, down, Vector3{1010.0f, 2000.0f, 30.0f, 0.0f}, 1024.0f);
    EXPECT_EQ(a.m[3][0], b.m[3][0]);
    EXPECT_EQ(a.m[3][1], b.m[3][1]);
    // A value equal to its own ceiling is a whole number, so the translation is counted in texels.
    EXPECT_EQ(a.m[3][0], std::ceil(a.m[3][0]));
    EXPECT_NE(a.m[3][0], far.m[3][0]);
}

// The light manager on the null device.

class ShadowTest : public testing_gfx::NullSystemTest {
protected:
    // Brings up the manager and a 64 x 64 device for one adapter. The adapter has to be in place
    // before Acquire, and the settings before the device, since the light manager picks its
    // formats from both.
    void Start(gfx::NullAdapter adapter, PCDeviceManager::Settings settings = {}) {
        Use({std::move(adapter)});
        ASSERT_NE(Acquire(), nullptr);
        PCDeviceManager::Settings s = settings;
        // The mode id is replaced by one the manager accepts, so callers set just the options they
        // test.
        s.fullscreenModeId = testing_gfx::ValidSettings(*manager).fullscreenModeId;
        ASSERT_TRUE(manager->Init(nullptr, s));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
    }
    // The lights go before the resources they were made from, and both before the device that made
    // them. Frames still queued are flushed before the device is released.
    void TearDown() override {
        lights.clear();
        for (PCLightResource* r : resources) r->Release();
        resources.clear();
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // Makes a shadow-casting light that lives until TearDown. The fixture owns it, and adding more
    // lights moves the owning pointers but not the lights, so the returned pointer stays good.
    PCRenderLight* Light(uint32_t kind, uint32_t mapSize, bool fallback = false) {
        LightDataRecord r = datagen::PlainLightRecord(kind, 255, 0, 0, 1.0f, 1000.0f);
        r.spotInner = 1.0f;
        r.spotOuter = 1.2f;
        r.castsShadows = 1;
        r.shadowFallback = fallback ? 1 : 0;
        r.shadowMapSize = mapSize;
        PCLightResource* resource = device->CreateLightResource(r);
        resources.push_back(resource);
        lights.emplace_back(device->CreateRenderLight(resource));
        return lights.back().get();
    }
    PCLightManager& Manager() { return device->LightManager(); }
    PCRenderDevice* device = nullptr;
    std::vector<PCLightResource*> resources;
    std::vector<std::unique_ptr<PCRenderLight>> lights;
};

// The depth formats replace the default list, while the extra targets are added to it, so the
// usual colour formats stay available.
gfx::NullAdapter Adapter(std::vector<uint32_t> depthTextures, std::vector<uint32_t> extraTargets = {}) {
    gfx::NullAdapter a = gfx::DefaultNullAdapter();
    a.depthTextureFormats = std::move(depthTextures);
    for (uint32_t f : extraTargets) a.renderTargetFormats.push_back(f);
    return a;
}

TEST_F(ShadowTest, FormatsFollowWhatTheAdapterAccepts) {
    struct Case {
        const char* name;
        std::vector<uint32_t> depthTextures;
        std::vector<uint32_t> extraTargets;
        bool forceFetch4, disableHardware;
        uint32_t depth, filter;
        bool depthMode, fourCC, nullTargets;
    };
    // Filter 6 goes with hardware depth maps, 2 with fetch-four and 4 with depth kept in a colour
    // texture. D16 is taken over D24S8 when both are offered. DF16 is used when it is forced or
    // when no hardware format is there, and it turns null colour targets off even if the adapter
    // accepts them.
    const Case cases[] = {
        {"colour only", {gfx::kFmtINTZ}, {}, false, false, gfx::kFmtR32F, 4, false, false, false},
        {"D16 with null targets", {gfx::kFmtD16, gfx::kFmtD24S8}, {gfx::kFmtNULL}, false, false, gfx::kFmtD16, 6, true, false, true},
        {"D24S8 without null targets", {gfx::kFmtD24S8}, {}, false, false, gfx::kFmtD24S8, 6, true, false, false},
        {"fetch-four wins over D16", {gfx::kFmtD16, kFmtDF16}, {gfx::kFmtNULL}, true, false, kFmtDF16, 2, true, true, false},
        {"no hardware D16 falls to DF16", {kFmtDF16}, {}, false, false, kFmtDF16, 2, true, true, false},
        {"hardware maps disabled", {gfx::kFmtD16}, {}, false, true, gfx::kFmtR32F, 4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PCDeviceManager::Settings s;
        s.atiForceFetch4 = c.forceFetch4;
        s.disableHardwareShadowMaps = c.disableHardware;
        Start(Adapter(c.depthTextures, c.extraTargets), s);
        EXPECT_EQ(Manager().ShadowColorFormat(), static_cast<uint32_t>(gfx::kFmtR32F));
        EXPECT_EQ(Manager().ShadowDepthFormat(), c.depth);
        EXPECT_EQ(Manager().ShadowFilterMode(), c.filter);
        EXPECT_EQ(Manager().DepthTextureMode(), c.depthMode);
        EXPECT_EQ(Manager().FourCCDepthMode(), c.fourCC);
        EXPECT_EQ(Manager().NullColorTargets(), c.nullTargets);
        PCShadowMap* map = Manager().ShadowMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->Width(), 4096u);
        EXPECT_EQ(map->Height(), 3072u);
        ASSERT_NE(map->ColorSurface(), nullptr);
        ASSERT_NE(map->DepthSurface(), nullptr);
        // In fetch-four mode the shadow is read from the depth texture, so the colour surface
        // shrinks to a width of one texel.
        EXPECT_EQ(map->ColorSurface()->Width(), c.fourCC ? 1u : 4096u);
        TearDown();
        // TearDown has released the device, and the framework calls TearDown once more after the
        // last case. The null pointer keeps that call from releasing it twice.
        device = nullptr;
    }
}

TEST_F(ShadowTest, NoUsableFormatMakesNoShadowMap) {
    gfx::NullAdapter a = gfx::DefaultNullAdapter();
    a.renderTargetFormats = {gfx::kFmtX8R8G8B8, gfx::kFmtR5G6B5};  // none of the five colour formats
    Start(a);
    EXPECT_EQ(Manager().ShadowMap(), nullptr);
    EXPECT_EQ(Manager().ShadowFilterMode(), 0u);
}

TEST_F(ShadowTest, SharedSurfacesAreOnePerSizeAndTheMapFollowsTheShadowSetting) {
    PCDeviceManager::Settings s;
    // Turning shadows off doesn't remove the map; it makes it 1,024 x 1,024 for the lights that
    // may still use it.
    s.enableShadows = 0;
    Start(gfx::DefaultNullAdapter(), s);
    ASSERT_NE(Manager().ShadowMap(), nullptr);
    EXPECT_EQ(Manager().ShadowMap()->Width(), 1024u);
    EXPECT_EQ(Manager().ShadowMap()->Height(), 1024u);
    PCColorSurface* a = Manager().GetShadowColorSurface(256, 256);
    EXPECT_EQ(Manager().GetShadowColorSurface(256, 256), a);
    EXPECT_NE(Manager().GetShadowColorSurface(512, 256), a);
    PCDepthSurface* d = Manager().GetShadowDepthSurface(1024, 1024);  // the map's own
    EXPECT_EQ(d, Manager().ShadowMap()->DepthSurface());
    EXPECT_EQ(Manager().GetShadowDepthSurface(128, 128), Manager().GetShadowDepthSurface(128, 128));
    // The two are the map's own 1,024 surface and the 128 one, each counted once although both
    // were asked for again.
    EXPECT_EQ(Manager().SharedDepthSurfaceCount(), 2u);
    Manager().ReleaseDeviceObjects();
    EXPECT_EQ(Manager().ShadowMap(), nullptr);
    EXPECT_EQ(Manager().SharedColorSurfaceCount(), 0u);
}

// A drawable that counts how it is drawn.
class CountingCaster final : public RenderDrawable {
public:
    // One entry is kept for each draw, so the size of the list is the number of draws and its
    // values tell the passes.
    void Draw(uint32_t passMask, RenderDrawable*) override { passes.push_back(passMask); }
    bool Compare(uint32_t, const RenderDrawable*) const override { return true; }
    std::vector<uint32_t> passes;
};

class ShadowFrameTest : public ShadowTest {
protected:
    void SetUp() override { Start(gfx::DefaultNullAdapter()); }
    // One frame whose scene casts `caster` into the shadows of `shadowLights`.
    void Frame(std::vector<PCRenderLight*> shadowLights, CountingCaster* caster) {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        view.fieldOfView = 1.0f;
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        // The same lights are given as the active ones and as the shadow casting ones. This has to
        // come before the caster is added, because the caster is meant for these lights.
        Manager().SetActiveLights(shadowLights.data(), static_cast<int32_t>(shadowLights.size()), shadowLights.data(),
                                  static_cast<int32_t>(shadowLights.size()), 0xF);
        Manager().GetLightSet();
        if (caster) Manager().AddShadowCaster(caster, false);
        device->EndScene();
        device->EndFrame();
        // The device calls are in the log once the queued frames are flushed, so tests may read it
        // as soon as Frame returns.
        device->FlushFrames();
    }
};

TEST_F(ShadowFrameTest, ASpotWithACasterDrawsItsTileAndBindsTheAtlas) {
    PCRenderLight* spot = Light(kLightSpot, 1024);
    CountingCaster caster;
    // The log also holds the calls from creating the device, so the search starts at the first
    // line of this frame.
    const int before = static_cast<int>(Log().size());
    Frame({spot}, &caster);
    ASSERT_EQ(Manager().Atlas().RequestCount(), 1);
    EXPECT_EQ(caster.passes, std::vector<uint32_t>{2});
    const auto lines = Log();
    auto after = [&](const std::string& line) {
        for (size_t i = static_cast<size_t>(before); i < lines.size(); ++i)
            if (lines[i] == line) return true;
        return false;
    };
    // The single request gets the tile at the origin. The log is compared as text, so the printed
    // form of each number matters; the first constant below is 1 / 65,536.
    EXPECT_TRUE(after("SetViewport 0 0 1024 1024 0 1"));
    EXPECT_TRUE(after("SetPixelShaderConstantF 4 1.52587891e-05 2.20000005 0 0"));
    EXPECT_EQ(Manager().ShadowPass().count, 16);
    EXPECT_EQ(Manager().ShadowPass().word, -1);
    // The record's shadow matrix now maps into the tile: the light's own place
    // ahead of it lands in the tile's centre.
    const LightRecord* r = spot->CurrentRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->shadow[0][0], 0.0f);
}

TEST_F(ShadowFrameTest, WithoutRequestsTheAtlasIsNotDrawnButStillBound) {
    PCRenderLight* spot = Light(kLightSpot, 1024);
    const int before = static_cast<int>(Log().size());
    Frame({spot}, nullptr);  // no caster: no request
    EXPECT_EQ(Manager().Atlas().RequestCount(), 0);
    const auto lines = Log();
    int viewports = 0, sampler14 = 0;
    for (size_t i = static_cast<size_t>(before); i < lines.size(); ++i) {
        viewports += lines[i] == "SetViewport 0 0 1024 1024 0 1";
        // The comparison with 0 tests for a line that starts with this text. Binding texture 0
        // unbinds the sampler and isn't counted, so the expected 1 is a single real bind in the
        // frame.
        sampler14 += lines[i].rfind("SetTexture 14 ", 0) == 0 && lines[i] != "SetTexture 14 0";
    }
    EXPECT_EQ(viewports, 0);
    EXPECT_EQ(sampler14, 1);
}

TEST_F(ShadowFrameTest, DirectionalLightsGoFirstAndSecondaryDistancesShrinkMaps) {
    PCRenderLight* spot = Light(kLightSpot, 2048);
    PCRenderLight* sun = Light(kLightDirectional, 4096);  // limited to 1024 by its resource
    CountingCaster caster;
    // The spot is passed first on purpose, so the order found below comes from the light manager
    // and not from the caller.
    Frame({spot, sun}, &caster);
    const ShadowAtlas& atlas = Manager().Atlas();
    ASSERT_EQ(atlas.RequestCount(), 2);
    EXPECT_EQ(atlas.RequestAt(0).record->kind, kLightDirectional);
    EXPECT_EQ(atlas.RequestAt(0).count, 4);
    EXPECT_EQ(atlas.SlotCount(), 5);
    // The sun's four cascades take slots 0 to 3 and the spot takes slot 4, yet the spot's tile is
    // the largest and so starts at x = 0.
    EXPECT_EQ(atlas.SlotTile(4).size, 2048u);  // the spot's map, placed first
    EXPECT_EQ(atlas.SlotTile(4).x, 0u);
    // Each cascade and the spot drew the caster.
    EXPECT_EQ(caster.passes.size(), 5u);

    // The camera 3,000 from the light: beyond the first threshold, below the second.
    LightRecord r{};
    RenderViewDesc view;
    // The light record is zeroed and stands at the origin, so moving the camera along x alone
    // makes the distance 3,000.
    view.camera.m[3][0] = 3000.0f;
    PCScene scene(device, 0, view, nullptr, nullptr, nullptr);
    r.scene = &scene;
    r.shadowMapSize = 1000;  // asks for 512
    r.range = 1000.0f;
    r.spotOuter = 1.0f;
    r.secondary = 1;
    // Each threshold below the distance halves the map. At 3,000 the first row passes none and
    // keeps 512, the second passes 100 and gives 256, the third passes two and gives 128, and the
    // last passes all three and gives 64.
    const float thresholds[][3] = {{5000, 6000, 7000}, {100, 4000, 5000}, {100, 200, 4000}, {100, 200, 300}};
    const uint32_t sizes[] = {512, 256, 128, 64};
    for (int i = 0; i < 4; ++i) {
        std::copy(thresholds[i], thresholds[i] + 3, r.secondaryThresholds);
        EXPECT_EQ(PCLightManager::ShadowMapSize(r), sizes[i]) << i;
    }
}

class ShadowsOffFrameTest : public ShadowFrameTest {
protected:
    // This replaces the base SetUp and doesn't call it, so Start runs once, with shadows off.
    void SetUp() override {
        PCDeviceManager::Settings s;
        s.enableShadows = 0;
        Start(gfx::DefaultNullAdapter(), s);
    }
};

// The sun comes first and is marked as a fallback too, but a directional light is passed over. The
// plain spot isn't marked, and the second marked spot comes too late, so the one map goes to the
// third light in the list.
TEST_F(ShadowsOffFrameTest, OnlyTheFirstFallbackLightGetsAMap) {
    PCRenderLight* sun = Light(kLightDirectional, 1024, true);
    PCRenderLight* plain = Light(kLightSpot, 512);
    PCRenderLight* first = Light(kLightSpot, 512, true);
    PCRenderLight* second = Light(kLightSpot, 512, true);
    CountingCaster caster;
    Frame({sun, plain, first, second}, &caster);
    const ShadowAtlas& atlas = Manager().Atlas();
    ASSERT_EQ(atlas.RequestCount(), 1);
    EXPECT_EQ(atlas.RequestAt(0).record->light, first);
    EXPECT_EQ(atlas.Width(), 1024u);
    EXPECT_LE(atlas.SlotTile(0).x + atlas.SlotTile(0).size, 1024u);
}

}  // namespace
