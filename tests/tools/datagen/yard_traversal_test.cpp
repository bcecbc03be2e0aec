// The yard's traversal course as datagen writes it: its markup lies on the
// collision meshes a player meets it on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "datagen/level_writer.h"
#include "datagen/yard_render.h"
#include "datagen/yard_traversal.h"

namespace {

using namespace datagen;
using Point = std::vector<float>;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance from p to triangle abc (its plane where p projects inside
// it, else its nearest edge).
float DistanceToTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
    auto segment = [&](const Point& s, const Point& e) {
        const float d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]}, w[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
        const float t = std::fmax(0.0f, std::fmin(1.0f, Dot(w, d) / Dot(d, d)));
        const float r[3] = {w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]};
        return std::sqrt(Dot(r, r));
    };
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float len = std::sqrt(Dot(n, n));
    const float plane = Dot(w, n) / len;
    const float q[3] = {w[0] - plane * n[0] / len, w[1] - plane * n[1] / len, w[2] - plane * n[2] / len};
    // Barycentric test of the projected point.
    const float uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v), qu = Dot(q, u), qv = Dot(q, v);
    const float den = uu * vv - uv * uv;
    const float s = (vv * qu - uv * qv) / den, t = (uu * qv - uv * qu) / den;
    if (s >= 0 && t >= 0 && s + t <= 1) return std::fabs(plane);
    return std::fmin(segment(a, b), std::fmin(segment(b, c), segment(c, a)));
}

float DistanceToMeshes(const LevelSpec& level, const Point& p) {
    float best = 1e30f;
    for (const LevelCollisionMeshSpec& mesh : level.collisionMeshes) {
        if (!mesh.floatVertices) continue;
        for (const CollisionFace& f : mesh.faces) {
            Point v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = mesh.vertices[static_cast<size_t>(f.vertex[k])];
                for (int axis = 0; axis < 3; ++axis) v[k][axis] += mesh.origin[axis];
            }
            best = std::fmin(best, DistanceToTriangle(p, v[0], v[1], v[2]));
        }
    }
    return best;
}

const MarkupRecordSpec* Find(const LevelSpec& level, int16_t id) {
    for (const MarkupRecordSpec& m : level.markup)
        if (m.record.markupId == id) return &m;
    return nullptr;
}

// The ledge, the ladder and the beam each lie on the unit's collision
// faces: a player hangs from the wall's visible edge, climbs the platform's
// face and walks from the walkway's edge to the platform's. The ladder's
// rails stand just in front of the face (inside the drawn rails), their
// feet on the floor.
TEST(YardTraversal, TheCoursesMarkupLiesOnItsCollisionMeshes) {
    const LevelSpec level = DemoStartLevel();
    for (int16_t id : {kYardLedgeMarkupId, kYardLadderMarkupId, kYardBeamMarkupId}) {
        const MarkupRecordSpec* m = Find(level, id);
        ASSERT_NE(m, nullptr) << id;
        ASSERT_GE(m->points.size(), 2u) << id;
        const float off = id == kYardLadderMarkupId ? kYardLadderRailOffset : 0.0f;
        for (const Point& p : m->points) EXPECT_LT(DistanceToMeshes(level, p), off + 0.5f) << "markup " << id;
    }
}

// The ledge runs along the wall's top edge at its height (the walkway's),
// long enough for a shimmy of 200; the ladder climbs from the floor to the
// platform's top; the beam joins the walkway to the platform.
TEST(YardTraversal, TheLedgeLadderAndBeamSpanTheirWays) {
    const LevelSpec level = DemoStartLevel();
    const MarkupRecordSpec& ledge = *Find(level, kYardLedgeMarkupId);
    EXPECT_EQ(ledge.record.type, 1);
    // Its own flags carry the ledge type's bit, so a jump can attach to it
    // as a horizontal item, and the kind the player gathers.
    EXPECT_EQ(ledge.record.flags & 0x40010000u, 0x40010000u);
    for (const Point& p : ledge.points) {
        EXPECT_FLOAT_EQ(p[2], kYardLedgeWallHeight);
        EXPECT_FLOAT_EQ(p[0], kYardLedgeWall[2]);
    }
    EXPECT_GE(std::fabs(ledge.points.back()[1] - ledge.points.front()[1]), 250.0f);
    const MarkupRecordSpec& ladder = *Find(level, kYardLadderMarkupId);
    EXPECT_EQ(ladder.record.type, 9);
    // Its rungs are counted down from its first point, the rail's top; the
    // second is the rail's foot on the floor, the third the other rail's
    // foot across its width. It carries the rung kind, so the climber finds
    // its rungs, and the climb flag.
    ASSERT_EQ(ladder.points.size(), 3u);
    EXPECT_FLOAT_EQ(ladder.points[0][2], kYardPlatformHeight);
    EXPECT_FLOAT_EQ(ladder.points[1][2], 0.0f);
    EXPECT_FLOAT_EQ(ladder.points[2][2], 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(ladder.points[2][1] - ladder.points[1][1]), kYardLadderWidth);
    EXPECT_EQ(ladder.record.flags & 0x408000u, 0x408000u);
    const MarkupRecordSpec& beam = *Find(level, kYardBeamMarkupId);
    EXPECT_FLOAT_EQ(beam.points.front()[2], kYardLedgeWallHeight);
    EXPECT_FLOAT_EQ(beam.points.back()[2], kYardPlatformHeight);
}

// The block is an engagement object 150 on a side, its grab edges on its
// box's top; the pool's water box covers the pool with room above the
// level it is filled to, which is deep enough to swim and shallow over the
// step out.
TEST(YardTraversal, TheBlockAndThePoolAreSizedForTheHero) {
    const ObjectDefinitionSpec block = YardBlockDefinition();
    ASSERT_TRUE(block.engagement.has_value());
    const ObjectModelSpec& model = block.modelRecords.at(0);
    ASSERT_EQ(model.boxes.size(), 1u);
    EXPECT_FLOAT_EQ(model.boxes[0].edges[0], kYardBlockSize);
    EXPECT_FLOAT_EQ(model.boxes[0].position[2], 0.5f * kYardBlockSize);
    ASSERT_EQ(model.markup.size(), 1u);
    for (const qel::Vector3& p : model.markup[0].points) {
        EXPECT_FLOAT_EQ(p.z, kYardBlockSize);
        EXPECT_FLOAT_EQ(std::fmax(std::fabs(p.x), std::fabs(p.y)), 0.5f * kYardBlockSize);
    }
    const ObjectDefinitionSpec pool = YardPoolDefinition();
    EXPECT_EQ(pool.family, 33);
    const MarkupRecord& water = pool.modelRecords.at(0).markup.at(0).record;
    EXPECT_FLOAT_EQ(water.maxOffset[0] - water.minOffset[0], kYardPool[2] - kYardPool[0]);
    EXPECT_GT(water.centre[2] + water.maxOffset[2], kYardPoolLevel);
    EXPECT_GT(kYardPoolLevel, 180.0f) << "over the hero's head";
    EXPECT_LT(kYardPoolLevel - kYardPoolStepHeight, 100.0f) << "wading over the step";
}

// The triangles of a drawn model's group `g` (rows of five floats: the
// position, then the texture coordinates).
std::vector<std::array<Point, 3>> GroupTriangles(const MeshSpec& model, size_t g) {
    std::vector<std::array<Point, 3>> out;
    const MeshRowSpec& row = model.rows.at(0);
    std::vector<float> v(row.vertices.size() / sizeof(float));
    std::memcpy(v.data(), row.vertices.data(), v.size() * sizeof(float));
    const MeshGroupSpec& group = model.groups.at(g);
    for (uint32_t t = 0; t < group.triangleCount; ++t) {
        std::array<Point, 3> tri;
        for (uint32_t k = 0; k < 3; ++k) {
            const size_t i = model.indices.at(group.firstIndex + 3 * t + k);
            tri[k] = {v.at(5 * i), v.at(5 * i + 1), v.at(5 * i + 2)};
        }
        out.push_back(tri);
    }
    return out;
}
float DistanceToGroup(const MeshSpec& model, size_t g, const Point& p) {
    float best = 1e30f;
    for (const auto& t : GroupTriangles(model, g)) best = std::fmin(best, DistanceToTriangle(p, t[0], t[1], t[2]));
    return best;
}

// What is only markup or a water box has a drawn form where it stands: the
// beam's line runs on its plank's top and the ladder's between its rails,
// 25 to either side (the wood group), the pool's water is a
// surface over the whole pool at the level it is filled to (the water
// group), and the push block draws its own collision box.
TEST(YardTraversal, TheLadderTheBeamThePoolAndTheBlockAreDrawnWhereTheyStand) {
    const LevelSpec level = DemoStartLevel();
    const MeshSpec yard = YardModelSpec();
    ASSERT_EQ(yard.groups.size(), 5u);
    ASSERT_EQ(yard.textureIds.at(3), kYardWaterTextureId);
    ASSERT_EQ(yard.textureIds.at(4), kYardWoodTextureId);
    const MarkupRecordSpec* beam = Find(level, kYardBeamMarkupId);
    const MarkupRecordSpec* ladder = Find(level, kYardLadderMarkupId);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(ladder, nullptr);
    for (const Point& p : beam->points) EXPECT_LT(DistanceToGroup(yard, 4, p), 0.5f) << "the beam";
    for (const Point& p : ladder->points) EXPECT_LT(DistanceToGroup(yard, 4, p), 23.0f) << "the ladder at " << p[2];
    const float x0 = kYardPool[0], y0 = kYardPool[1], x1 = kYardPool[2], y1 = kYardPool[3], z = kYardPoolLevel;
    for (const Point& p : {Point{x0, y0, z}, Point{x1, y1, z}, Point{x0, y1, z}, Point{0.5f * (x0 + x1), 0.5f * (y0 + y1), z}})
        EXPECT_LT(DistanceToGroup(yard, 3, p), 0.5f) << "the water at " << p[0] << ", " << p[1];
    EXPECT_GT(DistanceToGroup(yard, 3, Point{x1 + 10.0f, y1, z}), 5.0f) << "no water past the pool";

    const ObjectDefinitionSpec block = YardBlockDefinition();
    EXPECT_EQ(block.modelRecords.at(0).renderModelId, kYardBlockModelId);
    const MeshSpec drawn = YardBlockModelSpec();
    const ObjectBoxRecord& box = block.modelRecords.at(0).boxes.at(0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(drawn.boxMin[k], box.position[k] - 0.5f * box.edges[k]) << k;
        EXPECT_FLOAT_EQ(drawn.boxMax[k], box.position[k] + 0.5f * box.edges[k]) << k;
    }
    // Its six faces, both windings.
    EXPECT_EQ(GroupTriangles(drawn, 0).size(), 24u);
}

}  // namespace
