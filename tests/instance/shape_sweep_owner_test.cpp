// Which game geometries stop a shape sweep: the owner's object data decides,
// the holder's when the owner hangs on another instance.
#include <gtest/gtest.h>

#include <cstdint>

#include "instance/record/instance.h"
#include "instance/record/instance_physics_hooks.h"
#include "physics/body.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/shape_sweep.h"

using qel::Vector3;

// The ball of radius 5 travels from z = -100 to 100 straight through a sphere of radius 10 at the
// origin, so the path always meets the geometry and only the object data can change the answer.
TEST(ShapeSweepOwners, BitZeroOfTheOwnersThirdObjectDataByteStopsTheSweep) {
    PHYSICS_InstallInstanceHooks();
    MultibodySystemImpl& world = GetMultibodySystem();
    Body* body = world.CreateBody();
    MassProperties m;
    m.InitSphere(1.0f, 10.0f);
    body->SetMassProperties(m);
    Geometry* g = world.CreateGeometry();
    g->InitSphere(10.0f, Vector3());
    body->AddGeometry(g);
    Instance owner, holder;
    GeometryOwner user{&owner, nullptr, 0, nullptr};
    g->SetUserData(&user);
    uint8_t ownData[8] = {}, holderData[8] = {};
    const qel::GeomSphere ball(Vector3(), 5.0f);
    // Each call starts with its own fraction of 1, so an earlier hit cannot shorten a later sweep.
    auto hits = [&] {
        float fraction = 1.0f;
        return SweepShapeAgainstGeometries(Vector3(0, 0, -100), fraction, ball, Vector3(0, 0, 100));
    };
    EXPECT_FALSE(hits()) << "no object data";
    owner.objectData = ownData;
    EXPECT_FALSE(hits());
    ownData[2] = 1;
    EXPECT_TRUE(hits());
    ownData[2] = 0xFE;
    EXPECT_FALSE(hits()) << "bit 0 only";
    ownData[2] = 1;
    // The owner's own byte is still 1 here, so a miss proves that the holder's zeroed data
    // replaces it rather than being combined with it.
    owner.attachment.parentInstance = &holder;
    holder.objectData = holderData;
    EXPECT_FALSE(hits()) << "an attached owner answers with its holder's data";
    holderData[2] = 1;
    EXPECT_TRUE(hits());
    owner.attachment.parentInstance = nullptr;
    // The geometry test is global and is taken out so that it does not carry over into other
    // tests.
    PHYSICS_SetShapeSweepGeometryTest(nullptr);
    ReleaseMultibodySystem();
}
