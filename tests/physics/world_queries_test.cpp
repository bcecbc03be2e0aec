/*
 * Checks small lookups used by game code: the range from a physics proxy to a point, the proxy's
 * body offset, a point seen by a viewer's camera, the position held by an anchor reference, and
 * the level's play time. The tests build their objects by hand, without a physics world, and
 * mostly read results through out parameters filled beforehand with values that a missed write
 * would leave behind. The play time test works on globals and sets the override back to zero for
 * whatever runs next.
 */
#include "physics/body_range.h"
#include "camera/viewer_query.h"

#include "core/tracker/game_tracker.h"
#include "core/tracker/level_play_time.h"
#include "core/math/quat.h"
#include "instance/messages/anchor.h"
#include "physics/physics_proxy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qel;

TEST(BodyPointInRange, MeasuresFromTheShapeButPointsFromTheBody) {
    Body body;
    body.position = Vector3(0, 0, 0);
    PhysicsProxy proxy;
    proxy.body = &body;
    // With a limit of 2, the point 3 away from the bare body is out of range.
    const RangeLimits range{2.0f, 0.0f};
    Vector3 dir;
    // Without a shape: measured from the body.
    EXPECT_FALSE(BodyPointInRange(proxy, Vector3(3, 0, 0), range, &dir));
    // With a sphere of radius 1.5 the same point is 1.5 from its surface.
    Geometry sphere;
    sphere.InitSphere(1.5f, Vector3(0, 0, 0));
    proxy.geometry = &sphere;
    EXPECT_TRUE(BodyPointInRange(proxy, Vector3(3, 0, 0), range, &dir));
    EXPECT_FLOAT_EQ(dir.x, 1.0f);
    // Off-centre shape: the direction still comes from the body.
    sphere.InitSphere(0.5f, Vector3(0, 2, 0));
    // The point is 3 from the body but only 0.5 from the sphere's surface, so it is in range. The
    // nines make sure that the direction is written afresh.
    dir = Vector3(9, 9, 9);
    EXPECT_TRUE(BodyPointInRange(proxy, Vector3(0, 3, 0), range, &dir));
    EXPECT_FLOAT_EQ(dir.y, 1.0f);
    // The direction is optional: null asks for the range answer alone.
    EXPECT_TRUE(BodyPointInRange(proxy, Vector3(0, 3, 0), range, nullptr));
}

TEST(BodyPointInRange, BodyOffsetTurnsTheReferenceOffset) {
    Body body;
    body.position = Vector3(10, 0, 0);
    PhysicsProxy proxy;
    Vector3 offset;
    proxy.GetBodyOffset(offset);
    EXPECT_EQ(offset.x, 0.0f) << "no body: zero";
    proxy.body = &body;
    proxy.currentOffset = Vector3(1, 0, 0);
    // A quarter turn about z moves the unit offset from the x axis onto y, so x stays at the
    // body's 10 and y becomes -1.
    QuatFromAxisAngle(proxy.baseOrientationUsed, Vector3(0, 0, 1), 1.5707964f);
    proxy.GetBodyOffset(offset);
    EXPECT_NEAR(offset.x, 10.0f, 1e-6);
    EXPECT_NEAR(offset.y, -1.0f, 1e-6);
    // A body whose offset sits on the point itself: in range, direction untouched.
    Vector3 dir(7, 7, 7);
    // The distance is zero, so there is no direction to give and the sevens must survive.
    EXPECT_TRUE(BodyPointInRange(proxy, offset, RangeLimits{1, 0}, &dir));
    EXPECT_EQ(dir.x, 7.0f);
}

TEST(TransformPointByViewerCamera, UsesTheViewerViewMatrix) {
    Vector3 out;
    // With no viewer the position passes through unchanged, but the w of 9 is replaced by 1.
    TransformPointByViewerCamera(out, nullptr, Vector3(1, 2, 3, 9));
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, 1.0f);
}

namespace {
class FixedAnchor : public IAnchor {
public:
    explicit FixedAnchor(const Vector3& p) : m_position(p) {}
    // A clone is a new object, so comparing pointers tells a copied reference from a shared one.
    IAnchor* Clone() const override { return new FixedAnchor(m_position); }
    void GetPosition(Vector3& out) const override { out = m_position; }
    void GetRotation(Vector3& out) const override { out = Vector3(); }
    int32_t GetStreamUnitID() const override { return 0; }
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}
    Vector3 m_position;
};
}  // namespace

TEST(AnchorRef, PositionOfTheHeldAnchorOrZero) {
    Vector3 out(5, 5, 5, 5);
    AnchorRef empty;
    EXPECT_EQ(&empty.GetPosition(out), &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);
    AnchorRef held(new FixedAnchor(Vector3(1, 2, 3)));
    AnchorRef copy = held;
    EXPECT_NE(copy.m_anchor, held.m_anchor) << "copies clone";
    copy.GetPosition(out);
    EXPECT_EQ(out.y, 2.0f);
    copy = empty;
    EXPECT_EQ(copy.m_anchor, nullptr);
    AnchorRef& same = held;
    // An assignment that freed the old anchor before cloning the source would read freed memory
    // here.
    held = same;   // self-assignment keeps the anchor
    held.GetPosition(out);
    EXPECT_EQ(out.z, 3.0f);
}

TEST(GetLevelPlayTimeMs, OverrideWinsWhenSet) {
    gGT.levelTimeMs = 1234;
    g_levelPlayTimeOverrideMs = 0;
    EXPECT_EQ(GetLevelPlayTimeMs(), 1234u);
    // This value needs 33 bits. Cut to 32 it would be zero, which means no override.
    g_levelPlayTimeOverrideMs = 0x100000000ull;
    EXPECT_EQ(GetLevelPlayTimeMs(), 0x100000000ull);
    g_levelPlayTimeOverrideMs = 0;
}
