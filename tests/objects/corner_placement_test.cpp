// Placing an object round the corner of an obstacle between its owner and a
// target: the sight lines, the faces' tests, the way out and what the owner
// and the placed object get.
#include "objects/family/corner_placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/quat.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

using qel::Vector3;

LineNode g_nodes[2];
LineRecord g_line;
CornerPlacementOwner g_owner;
CornerPlacementOwner OwnerRecord(const Instance*) { return g_owner; }

class CornerPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        saved = gMultibodySystem;
        gMultibodySystem = world;
        owner = INSTANCE_Alloc();
        placed = INSTANCE_Alloc();
        placed->position = Vector3(0.0f, 10.0f, 200.0f);
        g_nodes[0] = LineNode{};
        g_nodes[1] = LineNode{};
        g_nodes[0].next = &g_nodes[1];
        g_line = LineRecord{&g_nodes[0], nullptr, nullptr};
        g_owner = CornerPlacementOwner{&g_line, false, 0.0f};
        PLACEMENT_SetCornerOwnerLookup(&OwnerRecord);
    }
    void TearDown() override {
        PLACEMENT_SetCornerOwnerLookup(nullptr);
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        INSTANCE_InitPool();
    }
    // A tall box standing on the sight lines, turned about z.
    Geometry* Box(float x, float y, float edge, float turn) {
        Geometry* g = world->CreateGeometry();
        qel::Quat q;
        qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f, 0.0f), turn);
        g->InitBox(Vector3(edge, edge, 400.0f), Vector3(x, y, 42.0f), q);
        return g;
    }
    bool Place(Vector3& direction) { return PlaceAroundCorner(owner, placed, target, direction); }
    // The dot of the normals the two sight lines find (they run 2 x 79 below
    // the line and start 39.5 back from each end); 2 when either misses.
    float SightNormalsDot() {
        const Vector3 from(-39.50625f, 10.0f, 42.0f), to(360.49375f, 10.0f, 42.0f);
        CollisionHit a, b;
        if (!CollisionRayCast(0x2C19E7, from, to, a, owner) || !CollisionRayCast(0x2C19E7, to, from, b, owner))
            return 2.0f;
        return a.normal.x * b.normal.x + a.normal.y * b.normal.y + a.normal.z * b.normal.z;
    }

    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    Instance* owner = nullptr;
    Instance* placed = nullptr;
    Vector3 target{400.0f, 10.0f, 200.0f};
};

constexpr float kQuarter = 0.7853982f;   // 45 degrees

}  // namespace

TEST_F(CornerPlacement, AnObstaclesCornerTakesTheObjectAndTheOwnersLineANode) {
    Box(200.0f, 0.0f, 100.0f, kQuarter);   // a diamond: its near and far faces meet above the line
    Vector3 direction(0.0f, 0.0f, 3.0f);
    ASSERT_TRUE(Place(direction));
    EXPECT_NEAR(qel::Vector3Length(direction), 3.0f, 1e-4f) << "the direction keeps its length";
    ASSERT_EQ(g_line.first, &g_nodes[0]);
    const LineNode& node = g_nodes[0];
    EXPECT_NEAR(node.direction.x, 0.0f, 1e-4f) << "the node faces out of the corner";
    EXPECT_NEAR(node.direction.y, 1.0f, 1e-4f);
    // The corner: where the planes 79 off both faces meet (79 x sqrt 2 above
    // the diamond's apex at y = 50 sqrt 2), moved 79 off the far face; the
    // object goes twice 79 further out along the faces' mean normal. All on
    // the sight lines' height, 2 x 79 below the line.
    const float r = std::sqrt(2.0f);
    const float k = 79.0125f;
    EXPECT_NEAR(node.position.x, 200.0f + k / r, 0.05f);
    EXPECT_NEAR(node.position.y, 50.0f * r + k * r + k / r, 0.05f);
    EXPECT_NEAR(node.position.z, 42.0f, 0.05f);
    EXPECT_NEAR(placed->position.x, node.position.x, 0.05f);
    EXPECT_NEAR(placed->position.y, node.position.y + 2.0f * k / r, 0.05f);
    EXPECT_NE(placed->flags & kInstanceFlagCornerPlaced, 0u);
    // From the corner toward the target: forward and down.
    EXPECT_GT(direction.x, 0.0f);
    EXPECT_LT(direction.y, 0.0f);

    // The owner's placement record may find the faces too far apart.
    g_owner.hasLimit = true;
    g_owner.limit = 10.0f;
    placed->position = Vector3(0.0f, 10.0f, 200.0f);
    EXPECT_FALSE(Place(direction));
    // With no free node left the placement still holds.
    g_owner.limit = 1000.0f;
    g_line.freeList = nullptr;
    EXPECT_TRUE(Place(direction));
}

TEST_F(CornerPlacement, NoPlacementWithoutTwoSightHitsOrOnFacesThatDoNotMakeACorner) {
    Vector3 direction(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Place(direction)) << "nothing in the way";

    Geometry* square = Box(200.0f, 0.0f, 100.0f, 0.0f);
    EXPECT_LT(SightNormalsDot(), -0.5f);
    EXPECT_FALSE(Place(direction)) << "the faces face each other";
    world->DestroyGeometry(square);

    Box(150.0f, 0.0f, 60.0f, 50.0f * kQuarter / 45.0f);
    Box(250.0f, 0.0f, 60.0f, -50.0f * kQuarter / 45.0f);
    const float c = SightNormalsDot();
    EXPECT_GT(c, -0.5f);
    EXPECT_LT(c, 0.0f);
    EXPECT_FALSE(Place(direction)) << "two steep faces turned 100 degrees apart";
    EXPECT_EQ(g_line.first, nullptr);
    EXPECT_EQ(placed->flags & kInstanceFlagCornerPlaced, 0u);
    EXPECT_EQ(placed->position.y, 10.0f) << "nothing moves";
}

TEST_F(CornerPlacement, AnObstacleOfAFlagEightOwnerStopsThePlacement) {
    Geometry* diamond = Box(200.0f, 0.0f, 100.0f, kQuarter);
    Instance* wall = INSTANCE_Alloc();
    wall->flags |= 0x08;
    GeometryOwner record{wall, nullptr, 0, nullptr};
    diamond->SetUserData(&record);
    Vector3 direction(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Place(direction));

    CollisionHit hit;
    hit.kind = CollisionHit::kGeometry;
    hit.geometry = diamond;
    EXPECT_TRUE(HitOwnerHasFlag8(hit));
    hit.kind = CollisionHit::kFace;
    EXPECT_FALSE(HitOwnerHasFlag8(hit)) << "only geometry hits";
    wall->flags &= ~0x08u;
    hit.kind = CollisionHit::kGeometry;
    EXPECT_FALSE(HitOwnerHasFlag8(hit));
    diamond->SetUserData(nullptr);
}
