// The navigation obstacle footprint: the ground hull and its smallest
// rectangle, and when a rigid object holds a static or moving obstacle.
#include "objects/family/nav_obstacle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/physics_world.h"

namespace {

using qel::Vector3;

TEST(NavFootprint, HullAndRectangleOfASquareWithInnerPoints) {
    // Only x and y count: (2, 0, 9) repeats (2, 0, 0) despite its height, and (1, 1, 0) lies
    // inside, so the four corners remain.
    const Vector3 points[] = {{0, 0, 5}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}, {2, 0, 9}};
    Vector3 hull[6];
    ASSERT_EQ(ConvexHull2D(points, 6, hull), 4) << "inner and repeated ground points drop out";
    const FootprintRectangle r = MinAreaRectangle(hull, 4);
    EXPECT_FLOAT_EQ(r.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(r.centre.y, 1.0f);
    // The product, 1 * 1 for a square of side 2, holds whichever side is taken as the width.
    EXPECT_FLOAT_EQ(r.halfWidth * r.halfDepth, 1.0f);
}

TEST(NavFootprint, FewerThanThreeDistinctPointsGiveADegenerateRectangle) {
    // The two points differ only in height, so on the ground they are one.
    const Vector3 one[] = {{3, 4, 0}, {3, 4, 1}};
    Vector3 hull[2];
    ASSERT_EQ(ConvexHull2D(one, 2, hull), 1);
    FootprintRectangle r = MinAreaRectangle(hull, 1);
    EXPECT_EQ(r.centre.x, 3.0f);
    EXPECT_EQ(r.halfWidth, 0.0f);
    EXPECT_EQ(r.halfDepth, 0.0f);
    const Vector3 two[] = {{0, 0, 0}, {4, 0, 0}};
    ASSERT_EQ(ConvexHull2D(two, 2, hull), 2);
    r = MinAreaRectangle(hull, 2);
    EXPECT_FLOAT_EQ(r.halfWidth, 2.0f);
    EXPECT_EQ(r.halfDepth, 0.0f);
    // The size checks above do not read the centre, so a NaN there would otherwise go unnoticed.
    EXPECT_FALSE(std::isnan(r.centre.x) || std::isnan(r.centre.y));
}

// Creations minus destructions; g_made only counts up, so a rebuild shows there even when g_live
// is back at 1.
int32_t g_live = 0;
int32_t g_made = 0;
NavObstacleBox g_lastBox;
// Only its address matters: it is the non-null handle the create hook returns.
int32_t g_token = 0;

// Runs the obstacle code against counting hooks, one box-shaped body and a game clock that the
// tests move by hand.
class NavObstacle : public ::testing::Test {
protected:
    void SetUp() override {
        InitPhysicsWorld();
        g_live = g_made = 0;
        NavObstacleHooks hooks;
        hooks.create = [](const NavObstacleBox& box, const NavObstacleParams& params) -> void* {
            EXPECT_EQ(params.radius, 15.0f);
            EXPECT_EQ(params.mask, 255);
            ++g_live;
            ++g_made;
            g_lastBox = box;
            return &g_token;
        };
        hooks.destroy = [](void*) { --g_live; };
        NAVOBSTACLE_SetHooks(hooks);
        gGT.playTimeMicroseconds = 1000000;
        body = GetMultibodySystem().CreateBody();
        Geometry* g = GetMultibodySystem().CreateGeometry();
        // Full lengths: 60 along x becomes the half extent of 30 that the tests expect.
        g->InitBox(Vector3(60, 40, 20), Vector3());
        body->AddGeometry(g);
        body->SetPosition(Vector3(100, 0, 10));
        instance.rigidBody = body;
    }
    void TearDown() override {
        // Destroyed while the counting hooks are still set and the body still exists; both go away
        // in the next two steps.
        NAVOBSTACLE_Destroy(&record);
        NAVOBSTACLE_SetHooks(NavObstacleHooks{});
        DestroyLevelPhysics();
    }
    // Microseconds of game time for `frames` frame units.
    void Advance(float frames) { gGT.playTimeMicroseconds += static_cast<uint64_t>(frames / kNavObstacleTimeScale); }

    Body* body = nullptr;
    Instance instance;
    NavObstacleRecord record;
};

TEST_F(NavObstacle, AnObjectAtRestHoldsOneStaticObstacle) {
    body->Sleep();
    NAVOBSTACLE_Init(&record, &instance, false, -1);
    EXPECT_EQ(g_live, 1);
    EXPECT_TRUE(record.flags & kNavObstacleExists);
    EXPECT_FLOAT_EQ(g_lastBox.centre.x, 100.0f);
    EXPECT_FLOAT_EQ(g_lastBox.halfExtents.x, 30.0f);
    EXPECT_GT(record.footprintSize, 0.0f);
    for (int32_t i = 0; i < 5; ++i) {
        // 16 frames exceed the half second between checks, so each of the five updates really
        // looks at the body.
        Advance(16.0f);
        NAVOBSTACLE_Update(&record, &instance);
    }
    EXPECT_EQ(g_made, 1) << "never moving: the one from birth";
}

TEST_F(NavObstacle, AMovingObjectLosesItAndGetsAMovingOneAfterASecond) {
    body->Sleep();
    NAVOBSTACLE_Init(&record, &instance, false, -1);
    body->Wake();
    body->SetLinearVelocity(Vector3(2, 0, 0));
    Advance(10.0f);
    NAVOBSTACLE_Update(&record, &instance);
    EXPECT_EQ(g_live, 1) << "not checked before half a second";
    Advance(6.0f);
    NAVOBSTACLE_Update(&record, &instance);
    EXPECT_EQ(g_live, 0) << "lost at the next check";
    // The second counts from the build in Init, not from the loss: 10 + 6 + 16 = 32 frames, though
    // only 16 have passed since the obstacle went.
    Advance(16.0f);
    NAVOBSTACLE_Update(&record, &instance);
    EXPECT_EQ(g_live, 1) << "rebuilt once a second passed since the last build";
    // The body's velocity of 2 reaches the box multiplied by 30.
    EXPECT_FLOAT_EQ(g_lastBox.velocity.x, 60.0f);
    EXPECT_FLOAT_EQ(g_lastBox.halfExtents.x, 30.0f + 30.0f) << "stretched along its velocity";
}

TEST_F(NavObstacle, NoBoundsNoObstacle) {
    // The body stays in the physics world; only the instance loses its link to it, and with that
    // its bounds.
    instance.rigidBody = nullptr;
    NAVOBSTACLE_Init(&record, &instance, false, -1);
    EXPECT_EQ(g_made, 0);
    EXPECT_EQ(record.obstacle, nullptr);
}

}  // namespace
