/*
 * Checks contact impulses, mass properties and the closest point on a curve against answers worked
 * out by hand. The physics tests build a fresh world and level teardown around each case,
 * resetting the step state on both sides, so bodies made by one test do not reach the next. The
 * curve test needs no world and supplies its own straight-line evaluator.
 */
#include "objects/family/shared_routines.h"

#include <gtest/gtest.h>

#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"

using qel::Vector3;

namespace {

class SharedRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        InitPhysicsWorld();
        ResetPhysicsStepState();
    }
    void TearDown() override {
        DestroyLevelPhysics();
        ResetPhysicsStepState();
    }
    Body* Sphere(float mass, const Vector3& at) {
        Body* b = GetMultibodySystem().CreateBody();
        MassProperties m;
        m.InitSphere(mass, 10.0f);
        b->SetMassProperties(m);
        b->SetPosition(at);
        return b;
    }
};

// Straight lines between the control points, one unit of parameter per unit
// of length along x.
Vector3 AlongX(const Curve& curve, int32_t segment, float parameter) {
    // For segment 2, which starts at 20, parameter 23 gives 20 + (23 - 20) = 23, so parameter and
    // x agree along the whole curve.
    const CurveSegment& s = curve.segments[segment];
    return Vector3(s.control.x + (parameter - s.start), 0.0f, 0.0f, 0.0f);
}

}  // namespace

TEST_F(SharedRoutines, AContactImpulseIsTheVelocityOverTheBodiesInverseMasses) {
    PhysObjContactPair c;
    c.normal = Vector3(0.0f, 0.0f, 1.0f);
    c.relativeVelocity = Vector3(0.0f, 0.0f, 6.0f);
    c.restitution = 0.5f;
    c.bodyB = Sphere(2.0f, Vector3());
    c.point = Vector3();   // at the centre: no angular term
    // The impulse is (1 + restitution) times the normal speed over the summed inverse masses: one
    // body of mass 2 gives 9 / 0.5 = 18, two give 9 / 1 = 9.
    EXPECT_FLOAT_EQ(PHYSOBJ_ContactImpulse(c), 1.5f * 6.0f / 0.5f);
    c.bodyA = Sphere(2.0f, Vector3(0.0f, 0.0f, 20.0f));
    c.point = Vector3(0.0f, 0.0f, 10.0f);   // along the normal from both: still no angular term
    EXPECT_FLOAT_EQ(PHYSOBJ_ContactImpulse(c), 1.5f * 6.0f / 1.0f);
    // Off the axis, turning takes part of the push: a smaller impulse.
    PhysObjContactPair off = c;
    off.bodyA = nullptr;
    off.point = Vector3(10.0f, 0.0f, 0.0f);
    EXPECT_LT(PHYSOBJ_ContactImpulse(off), 1.5f * 6.0f / 0.5f);
}

TEST_F(SharedRoutines, AContactThatCannotMoveGivesNoImpulse) {
    Body* b = Sphere(2.0f, Vector3());
    MassProperties fixed;
    fixed.SetFromMatrix(1.0e30f, qel::Matrix4{});
    b->SetMassProperties(fixed);
    PhysObjContactPair c;
    c.normal = Vector3(0.0f, 0.0f, 1.0f);
    c.relativeVelocity = Vector3(0.0f, 0.0f, 6.0f);
    c.bodyB = b;
    // A plain division by an inverse mass of 1e-30 would give an enormous impulse, so exactly zero
    // is expected here, as with no bodies at all.
    EXPECT_EQ(PHYSOBJ_ContactImpulse(c), 0.0f);
    c.bodyB = nullptr;
    EXPECT_EQ(PHYSOBJ_ContactImpulse(c), 0.0f);
}

TEST_F(SharedRoutines, MassPropertiesFromAMatrixKeepItWhole) {
    qel::Matrix4 inertia;
    inertia.m[0][1] = 3.0f;
    MassProperties p;
    p.centre = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    p.SetFromMatrix(5.0f, inertia);
    EXPECT_EQ(p.mass, 5.0f);
    EXPECT_EQ(p.centre.x, 0.0f);
    EXPECT_EQ(p.inertia.m[0][1], 3.0f);
}

TEST(Curve, TheClosestSampleNearTheNearestControlPoint) {
    const CurveSegment segments[] = {{0.0f, 10.0f, Vector3(0.0f, 0.0f, 0.0f, 0.0f)},
                                     {10.0f, 20.0f, Vector3(10.0f, 0.0f, 0.0f, 0.0f)},
                                     {20.0f, 30.0f, Vector3(20.0f, 0.0f, 0.0f, 0.0f)}};
    Curve curve;
    curve.segments = segments;
    curve.count = 3;
    curve.evaluate = &AlongX;
    Vector3 out;
    CurveLocation at;
    Curve::FindClosestPoint(&curve, out, at, Vector3(10.0f, 5.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.x, 10.0f) << "on a control point";
    EXPECT_EQ(at.parameter, 10.0f);
    // Parameter 10 both ends segment 0 and starts segment 1, so a tie is settled for the earlier
    // one.
    EXPECT_EQ(at.segment, 0) << "the first sample reaching it wins";
    Curve::FindClosestPoint(&curve, out, at, Vector3(23.4f, -2.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.x, 23.0f);
    EXPECT_EQ(at.segment, 2);

    curve.count = 1;
    Curve::FindClosestPoint(&curve, out, at, Vector3(50.0f, 0.0f, 0.0f, 0.0f));
    // With a single control point the answer is that point, even though its segment runs on to 10.
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(at.parameter, 0.0f);
    EXPECT_EQ(at.segment, 0);
}
