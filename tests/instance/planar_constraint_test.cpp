// The heavy planar body that holds a pushed object: its frame, mass, joint,
// the second creation's message and the normals that cannot frame a plane.
#include "instance/model/planar_constraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/matrix.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// Hear is a plain function with no state of its own, so the messages collect in this global. The
// PushedObject constructor empties it, which makes the later count cover that test's messages
// only.
std::vector<std::pair<int32_t, uintptr_t>> g_posted;

uintptr_t Hear(Instance*, int32_t message, uintptr_t data) {
    g_posted.emplace_back(message, data);
    return 0;
}

struct PushedObject {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    PlanarConstraintHolder holder;
    // The pool has to be set up before INSTANCE_Alloc takes a record from it. The body stands at
    // (40, 50, 60), the same point the first test hands to Create.
    PushedObject() {
        INSTANCE_InitPool();
        g_posted.clear();
        holder.instance = INSTANCE_Alloc();
        holder.instance->messageHandler = &Hear;
        holder.body = world->CreateBody();
        MassProperties m;
        m.InitSphere(10.0f, 5.0f);
        holder.body->SetMassProperties(m);
        holder.body->SetPosition(Vector3(40, 50, 60));
    }
    ~PushedObject() {
        MultibodySystem::Destroy(world);
        INSTANCE_InitPool();
    }
};

TEST(PlanarConstraint, TheBodyLiesInThePlaneAndTheJointHoldsTheObjectToIt) {
    PushedObject o;
    PlanarConstraint::Create(&o.holder, Vector3(40, 50, 60), Vector3(1, 0, 0));
    ASSERT_NE(o.holder.joint, nullptr);
    Body* body = o.holder.constraintBody;
    ASSERT_NE(body, nullptr);
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, body->GetOrientation());
    // The asked normal (1, 0, 0) ends up in row 2, the body's local z, while rows 0 and 1 are
    // world y and z, which span the plane.
    const float rows[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], rows[r][c], 1e-5f) << r << " " << c;
    EXPECT_FLOAT_EQ(body->GetPosition().y, 50.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 50000.0f);
    EXPECT_STREQ(body->GetName(), "Planar Constraint Body");
    EXPECT_EQ(body->GetFirstGeometry(), o.holder.geometry);
    EXPECT_EQ(o.holder.geometry->GetOwnerData(), PlanarConstraint::Marker());

    Joint* j = o.holder.joint;
    EXPECT_EQ(j->GetType(), kJointPlanar);
    EXPECT_EQ(j->GetFirstBody(), body);
    EXPECT_EQ(j->GetSecondBody(), o.holder.body);
    EXPECT_FALSE(j->AllowsContacts());
    EXPECT_EQ(j->iterations, 20);
    EXPECT_EQ(j->GetUserData(), PlanarConstraint::Marker());
    // The joint keeps axis1 in the body's space, so it is turned by the body before the
    // comparison: local z comes out through row 2 as world x.
    const Vector3 n = body->LocalToWorldVector(j->axis1);
    EXPECT_NEAR(n.x, 1.0f, 1e-5f) << "the plane's normal is the one asked";

    // A second creation changes nothing and tells the object.
    Joint* first = j;
    // Point and normal both differ from the first call, so a joint rebuilt from them would show as
    // a new pointer or a second joint.
    PlanarConstraint::Create(&o.holder, Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(o.holder.joint, first);
    EXPECT_EQ(o.world->GetJointCount(), 1);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].first, 269);
    EXPECT_EQ(g_posted[0].second, 15u);
}

TEST(PlanarConstraint, NormalsThatCannotFrameAPlaneMakeNothing) {
    // World z fails in both directions, as do a zero and a NaN normal.
    for (const Vector3& normal : {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(0, 0, 0), Vector3(NAN, 0, 0)}) {
        PushedObject o;
        PlanarConstraint::Create(&o.holder, Vector3(0, 0, 0), normal);
        EXPECT_EQ(o.holder.joint, nullptr);
        EXPECT_EQ(o.holder.constraintBody, nullptr);
        // One body and no geometry mean that a refused normal leaves nothing half made behind.
        EXPECT_EQ(o.world->GetBodyCount(), 1) << "only the object's";
        EXPECT_EQ(o.world->GetGeometryCount(), 0);
    }
}

TEST(PlanarConstraint, TheBoxMassRaisesThinSidesToAFifthOfTheLongest) {
    MassProperties m;
    // The thin side is a fifth of the long ones, 158.025 / 5 = 31.605, so nothing is raised and
    // the plain box formula holds.
    m.InitBox(50000.0f, Vector3(158.025f, 158.025f, 31.605f));
    const float a = 158.025f, c = 31.605f;
    EXPECT_FLOAT_EQ(m.inertia.m[2][2], 50000.0f * 2.0f * a * a / 12.0f);
    EXPECT_FLOAT_EQ(m.inertia.m[0][0], 50000.0f * (a * a + c * c) / 12.0f);
    // A fifth of 10 is 2, so the sides 1 and 0 both count as 2: 12 * (4 + 4) / 12 = 8.
    m.InitBox(12.0f, Vector3(10.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.inertia.m[0][0], 12.0f * (4.0f + 4.0f) / 12.0f) << "both thin sides become 2";
}

}  // namespace
