// The probes over the navigation mesh from a point: over the area closest to
// it, as far as the mesh carries.
#include "ai/state/enemy_nav_probe.h"

#include <gtest/gtest.h>

#include "datagen/nav_image_writer.h"
#include "support/nav_kit_fixture.h"

namespace {

using qel::Vector3;

TEST(NavProbe, FromAPointOverTheMeshAsFarAsItCarries) {
    navtest::Kit kit;
    ASSERT_GE(kit.Add(datagen::NavGridGraph(0, 0, 5, 1, 100)), 0);
    const Vector3 up(0, 0, 1);
    const NavSearchParams walkable;
    struct Case {
        Vector3 start;
        float length;
        bool answered;
        float endX;
        float covered;
    } cases[] = {
        {Vector3(50, 50, 80), 300.0f, true, 350.0f, 300.0f},   // above the mesh: over it
        {Vector3(50, 120, 0), 200.0f, true, 250.0f, 200.0f},   // 20 beside it, within the limit
        {Vector3(50, 150, 0), 200.0f, false, 50.0f, 0.0f},     // 50 beside it
        {Vector3(50, 50, 0), 900.0f, true, 500.0f, 450.0f},    // the mesh ends first
    };
    for (const Case& c : cases) {
        NavProbeResult probe;
        EXPECT_EQ(NavProbeFromPosition(probe, c.start, Vector3(1, 0, 0), up, c.length, 0, walkable, 31.605f, 60.0f),
                  c.answered)
            << c.start.y << " " << c.length;
        EXPECT_NEAR(probe.point.x, c.endX, 1e-3f) << c.start.y << " " << c.length;
        EXPECT_NEAR(probe.distance, c.covered, 1e-3f) << c.start.y << " " << c.length;
        EXPECT_EQ(probe.linkWalk, 0) << "cleared by the call that set it";
        if (c.answered) EXPECT_TRUE(probe.area.IsValid());
    }
    NavProbeResult probe;
    EXPECT_FALSE(NavProbeFromPosition(probe, Vector3(50, 50, 0), Vector3(1, 0, 0), up, 100.0f, 3, walkable, 31.605f,
                                      60.0f))
        << "nothing on layer 3";
}

}  // namespace
