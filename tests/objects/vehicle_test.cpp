// The vehicle's simulation: wheels that carry the body through spring and
// damper joints, slopes too steep to carry it, the wheelie's reported wheel,
// the crash and bump reactions and the impact sectors.
#include "objects/vehicle/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "objects/family/shared_routines.h"
#include "core/math/matrix.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "render/backend/model.h"
#include "box_body_fixture.h"
#include "core/memory/allocator.h"
#include "physics/collision_mesh.h"
#include "render/layer/particle_system.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

// The ground below the wheels: flat, or tilted under wheels left of x = 0
// when `steepLeft`, or under every wheel when `steepAll`.
struct GroundStub {
    static inline bool steepLeft = false;
    static inline bool steepAll = false;
    static bool Ray(const Vector3& start, const Vector3& end, VehicleGroundFilter, void*, uint8_t,
                    VehicleGroundHit& hit) {
        if (start.z < 0.0f || end.z > 0.0f) return false;
        hit.point = Vector3(start.x, start.y, 0.0f, 0.0f);
        const bool steep = steepAll || (steepLeft && start.x < 0.0f);
        hit.normal = steep ? Vector3(0.8f, 0.0f, 0.6f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        return true;
    }
};

class VehicleTest : public ::testing::Test {
protected:
    MultibodySystemImpl* world = nullptr;
    Body* body = nullptr;
    VehicleTuning tuning{};
    WheelDescriptor wheel{};

    void SetUp() override {
        MultibodyDesc d;
        world = MultibodySystem::Create(&d);
        body = CreateChassisBoxBody(world);
        tuning.frequency = 2.0f;
        tuning.dampingRatio = 0.5f;
        tuning.slopeAngle = 45.0f;
        tuning.tiltAngle = 30.0f;
        wheel.suspensionLength = 8.0f;
        wheel.stiffnessScale = 1.0f;
        wheel.longitudinal = 0.7f;
        wheel.lateral = 0.9f;
        GroundStub::steepLeft = GroundStub::steepAll = false;
        VEHICLE_SetGroundRay(&GroundStub::Ray);
    }
    void TearDown() override {
        VEHICLE_SetGroundRay(nullptr);
        MultibodySystem::Destroy(world);
    }
    // Two wheels 20 apart across the body, hubs 2 below its centre, radius 3.
    std::unique_ptr<Bike> MakeBike() {
        auto bike = std::make_unique<Bike>(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
        bike->AddWheel(&wheel, Vector3(-10, 0, -2), 0.0f, 3.0f);
        bike->AddWheel(&wheel, Vector3(10, 0, -2), 0.0f, 3.0f);
        return bike;
    }
    int32_t Update(Vehicle& v) {
        return v.UpdateWheels(1.0f, body->GetOrientation(), v.up, v.side, v.forward, 0.0f, 0.0f);
    }
};

TEST_F(VehicleTest, SpringAndDamperComeFromFrequencyRatioAndMassPerWheel) {
    Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    ASSERT_NE(bike.uprightJoint, nullptr);
    EXPECT_EQ(bike.uprightJoint->GetType(), kJointCone);
    bike.AddWheel(&wheel, Vector3(-10, 0, -2), 0.0f, 3.0f);
    bike.AddWheel(&wheel, Vector3(10, 0, -2), 0.0f, 3.0f);
    EXPECT_EQ(Update(bike), 2);
    // w = 2 Hz x 2 pi / 30; k = (100 / 2) w^2; c = w x 100 x (2 / 2) x 0.5.
    for (int32_t i = 0; i < 2; ++i) {
        const Joint* j = bike.wheels[i].joint;
        ASSERT_NE(j, nullptr) << i;
        EXPECT_EQ(j->GetType(), kJointWheel);
        EXPECT_NEAR(j->param[0], 8.772981f, 1e-4f);
        EXPECT_NEAR(j->param[1], 20.943951f, 1e-4f);
        // Hub at z 10, contact at 0: suspension 10 - 3 = 7, one shorter than its rest.
        EXPECT_NEAR(bike.wheels[i].suspensionLength, 7.0f, 1e-4f);
        EXPECT_NEAR(j->param[4], -1.0f, 1e-4f);
    }
    // Lifted clear of the ground the joints go.
    body->SetPosition(Vector3(0, 0, 100));
    EXPECT_EQ(Update(bike), 0);
    EXPECT_EQ(bike.wheels[0].joint, nullptr);
    EXPECT_FLOAT_EQ(bike.wheels[0].suspensionLength, 8.0f);
}

TEST_F(VehicleTest, WheelsOnTooSteepGroundTouchButCarryNothing) {
    struct Case {
        bool left, all;
        int32_t joints;
        bool steepFlag;
    };
    for (const Case c : {Case{true, false, 1, false}, Case{false, true, 0, true}}) {
        GroundStub::steepLeft = c.left;
        GroundStub::steepAll = c.all;
        std::unique_ptr<Bike> made = MakeBike();
        Bike& bike = *made;
        EXPECT_EQ(Update(bike), 2) << "both wheels touch";
        EXPECT_EQ(bike.wheels[0].inContact, 1);
        EXPECT_EQ(bike.wheels[0].joint, nullptr) << "the steep wheel carries nothing";
        EXPECT_EQ((bike.wheels[0].joint != nullptr) + (bike.wheels[1].joint != nullptr), c.joints);
        EXPECT_EQ((bike.flags & kVehicleSteep) != 0, c.steepFlag);
    }
}

// The default ground is the world's collision meshes: a wheel reports the hit
// mesh's material record (the steered one sets its owner's ground material),
// a material the vehicle's filter refuses is passed through, and a track-making
// material leaves a track particle under each wheel.
TEST_F(VehicleTest, TheMeshGroundReportsItsMaterialAndItsTracksBecomeParticles) {
    VEHICLE_SetGroundRay(nullptr);
    testsupport::TestMesh floor;
    floor.AddQuad(-100, -100, 100, 100, 0.0f);
    floor.BuildTree(4);
    const CollisionMesh* placed = &floor.Finish();
    auto* owner = static_cast<CollisionMeshOwner*>(qel::GetDefaultAllocator()->Alloc(sizeof(CollisionMeshOwner), qel::kMemTagMisc));
    *owner = CollisionMeshOwner{};
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    const uint8_t material[8] = {0, 0, 0, 9, 0, 0, 0, 0};
    std::memcpy(bytes, material, sizeof material);
    owner->flagBytes = qel::Ref32<const uint8_t>(bytes);
    floor.mesh.owner = qel::Ref32<void>(owner);
    world->SetMeshGroup(0, &placed, 1);
    tuning.trackLength = 20;
    wheel.flags = kWheelSteered;
    Instance rider;
    struct Case {
        bool refuse;
        int32_t tracks;
    } cases[] = {{false, 2}, {true, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<Bike> made = MakeBike();
        Bike& bike = *made;
        bike.owner = &rider;
        bike.flags |= kVehicleTrackAlways;
        if (c.refuse)
            bike.groundFilter = [](const VehicleGroundMaterial* m, void*) { return m == nullptr || m->type != 9; };
        rider.groundMaterial = 0;
        const int32_t before = GetParticleSystem().LiveCount();
        Update(bike);
        EXPECT_EQ(GetParticleSystem().LiveCount() - before, c.tracks) << c.refuse;
        if (c.refuse) {
            EXPECT_EQ(bike.wheels[0].groundMaterial, nullptr);
            EXPECT_EQ(rider.groundMaterial, 0);
            continue;
        }
        ASSERT_NE(bike.wheels[0].groundMaterial, nullptr);
        EXPECT_EQ(bike.wheels[0].groundMaterial->type, 9);
        EXPECT_EQ(rider.groundMaterial, 9);
        EXPECT_EQ(bike.wheels[0].inContact, 1);
    }
    GetParticleSystem().Reset();
    world->ClearMeshGroup(0);
    qel::GetDefaultAllocator()->Free(bytes);
    qel::GetDefaultAllocator()->Free(owner);
}

TEST_F(VehicleTest, ABodyDestroyedFirstTakesItsJointsAndTheVehicleForgetsThem) {
    std::unique_ptr<Bike> bike = MakeBike();
    EXPECT_EQ(Update(*bike), 2);
    ASSERT_NE(bike->uprightJoint, nullptr);
    ASSERT_NE(bike->wheels[0].joint, nullptr);
    world->DestroyBody(body);
    EXPECT_EQ(bike->uprightJoint, nullptr);
    EXPECT_EQ(bike->wheels[0].joint, nullptr);
    EXPECT_EQ(bike->wheels[1].joint, nullptr);
    bike.reset();   // nothing left to destroy twice
}

TEST_F(VehicleTest, AWheelieWithNoWheelDownReportsOneWheel) {
    std::unique_ptr<Bike> made = MakeBike();
    Bike& bike = *made;
    body->SetPosition(Vector3(0, 0, 200));
    bike.flags |= kVehicleWheelie;
    bike.wheelieRate = 0.25f;
    EXPECT_EQ(Update(bike), 1);
    EXPECT_EQ(bike.contactCount, 0);
    EXPECT_FLOAT_EQ(bike.wheelieProgress, 0.25f);
    bike.flags &= ~kVehicleWheelie;
    EXPECT_EQ(Update(bike), 0);
}

TEST_F(VehicleTest, NoWheelsApplyNothingAndReportNone) {
    Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    EXPECT_EQ(Update(bike), 0);
    EXPECT_TRUE(qel::Vector3IsZero(body->userForce));
    EXPECT_EQ(bike.contactCount, 0);
}

TEST_F(VehicleTest, SpinStaysWithinATurn) {
    std::unique_ptr<Bike> made = MakeBike();
    Bike& bike = *made;
    body->SetLinearVelocity(Vector3(0, -50, 0));
    for (int32_t i = 0; i < 40; ++i) Update(bike);
    EXPECT_LT(std::fabs(bike.wheels[0].spinAngle), 6.2831855f);
    EXPECT_GT(std::fabs(bike.wheels[0].spinRate), 0.0f);
}

TEST_F(VehicleTest, ThePoseFollowsTheBodyAndPutsTheWheelBonesAtTheirSuspension) {
    Instance owner{};
    owner.boneCountOverride = 3;
    qel::Matrix4 bones[4];
    owner.boneMatrices = bones + 1;
    Bike bike(&owner, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    bike.AddWheel(&wheel, Vector3(0, -20, -2), 0.0f, 3.0f);
    bike.AddWheel(&wheel, Vector3(0, 20, -2), 0.0f, 3.0f);
    EXPECT_EQ(Update(bike), 2);
    body->SetPosition(Vector3(100, 0, 12));
    bike.PoseModel(1, 2);
    EXPECT_FLOAT_EQ(owner.position.x, 100.0f);
    EXPECT_FLOAT_EQ(bones[1].m[3][0], 100.0f) << "bone 0 at the body";
    // Hub (0, +-20, -2) lowered by the suspension (7) in the body's frame.
    EXPECT_NEAR(bones[2].m[3][0], 100.0f, 1e-4f);
    EXPECT_NEAR(bones[2].m[3][1], -20.0f, 1e-4f);
    EXPECT_NEAR(bones[2].m[3][2], 12.0f - 2.0f - 7.0f, 1e-4f);
    EXPECT_NEAR(bones[3].m[3][1], 20.0f, 1e-4f);
    // A bone past the model's is left alone.
    const qel::Matrix4 before = bones[3];
    bike.PoseModel(1, 5);
    EXPECT_EQ(std::memcmp(&before, &bones[3], sizeof before), 0);
}

// Bone 0 the root, 1 a fork on it, 2 the front wheel on the fork, 3 a cap on
// the wheel, 4 a bone whose parent index points past itself.
TEST_F(VehicleTest, ThePoseCarriesEachBoneByItsParentAndPutsAWheelOnAForkAtItsHub) {
    ModelSegment segments[5];
    const int32_t parents[5] = {-1, 0, 1, 2, 7};
    for (int32_t i = 0; i < 5; ++i) segments[i].parent = parents[i];
    Model model;
    model.segmentCount = 5;
    model.segments = segments;
    Instance owner{};
    owner.model = &model;
    qel::Matrix4 bones[6];
    owner.boneMatrices = bones + 1;
    // The animation's pose: the root at the origin, the fork 5 ahead of it,
    // the wheel 10 below the fork, the cap 1 beside the wheel, bone 4 at (0, 0, 3).
    qel::Matrix4SetTranslation(bones[2], Vector3(0, -5, 0));
    qel::Matrix4SetTranslation(bones[3], Vector3(0, -5, -10));
    qel::Matrix4SetTranslation(bones[4], Vector3(1, -5, -10));
    qel::Matrix4SetTranslation(bones[5], Vector3(0, 0, 3));
    Bike bike(&owner, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    bike.AddWheel(&wheel, Vector3(0, -20, -2), 0.0f, 3.0f);
    bike.AddWheel(&wheel, Vector3(0, 20, -2), 0.0f, 3.0f);
    ASSERT_EQ(Update(bike), 2);
    // The body a quarter turn about z at (100, 0, 12); the wheel a quarter turn round its axle.
    body->SetPosition(Vector3(100, 0, 12));
    qel::Quat yaw;
    qel::QuatFromAxisAngle(yaw, Vector3(0, 0, 1), 1.57079637f);
    body->SetOrientation(yaw);
    bike.wheels[0].spinAngle = 1.57079637f;
    bike.PoseModel(2, kVehicleNoBone);
    auto at = [&](int32_t bone, const Vector3& local) {
        Vector3 p;
        qel::Matrix4TransformPoint(p, bones[bone + 1], local);
        return p;
    };
    auto expectNear = [](const Vector3& got, const Vector3& want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    };
    // The root turned: its local -y (forward) now points along +x.
    expectNear(at(0, Vector3()), Vector3(100, 0, 12), "root at the body");
    expectNear(at(0, Vector3(0, -1, 0)), Vector3(101, 0, 12), "root turned with the body");
    // The fork keeps its 5 ahead of the root, ahead being +x now.
    expectNear(at(1, Vector3()), Vector3(105, 0, 12), "fork carried by the root");
    // The wheel stands at its hub (0, -20, -2) lowered by its suspension (7),
    // turned with the body, though its parent is the fork.
    expectNear(at(2, Vector3()), Vector3(120, 0, 3), "wheel at its hub");
    // Spun a quarter turn about its axle (the body's side axis, +x in the body's frame, now +y).
    Vector3 axleTurn;
    qel::Matrix4TransformVector(axleTurn, bones[3], Vector3(0, -1, 0));
    EXPECT_NEAR(std::fabs(axleTurn.z), 1.0f, 1e-3f) << "forward of the wheel turned into the vertical";
    // The cap keeps its 1 along the wheel's x, carried by the wheel's turn.
    Vector3 capOffset;
    qel::Matrix4TransformVector(capOffset, bones[3], Vector3(1, 0, 0));
    expectNear(at(3, Vector3()), at(2, Vector3()) + capOffset, "cap carried by the wheel");
    // A parent index that is not an earlier bone is read as the root.
    EXPECT_EQ(VEHICLE_PoseParent(&model, 4), 0);
    EXPECT_EQ(VEHICLE_PoseParent(nullptr, 3), 0);
    EXPECT_EQ(VEHICLE_PoseParent(&model, 0), -1);
    expectNear(at(4, Vector3()), Vector3(100, 0, 15), "bone 4 carried by the root");
    // A second pose from the same state moves nothing.
    qel::Matrix4 first[6];
    std::memcpy(first, bones, sizeof first);
    bike.PoseModel(2, kVehicleNoBone);
    for (int32_t b = 1; b < 6; ++b)
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(bones[b].m[r][c], first[b].m[r][c], 1e-3f) << b;
}

TEST_F(VehicleTest, ImpactSectorsOverlapAndStayAtMostOne) {
    struct Case {
        float angle;
        bool raised[4];
    };
    const Case cases[] = {{95.0f, {true, false, true, false}},
                          {0.0f, {true, true, false, false}},
                          {175.0f, {false, false, true, true}},
                          {-90.0f, {false, true, false, true}}};
    for (const Case& c : cases) {
        Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
        bike.AddImpact(0.75f, c.angle);
        bike.AddImpact(0.75f, c.angle);
        for (int32_t a = 0; a < 4; ++a) EXPECT_FLOAT_EQ(bike.impacts[a], c.raised[a] ? 1.0f : 0.0f) << c.angle << " " << a;
    }
}

class VehicleContactTest : public VehicleTest {
protected:
    VehicleObjectRecord record{};
    ContactPoint contact{};

    void SetUp() override {
        VehicleTest::SetUp();
        record.crashFriction = 0.05f;
        record.crashKick = 500.0f;
        record.bumpSpeed = 1.0f;
        tuning.softening = 0.5f;
        // A wall hit: static first, the vehicle second, moving into it.
        contact.secondBody = body;
        contact.normal = Vector3(1, 0, 0, 0);
        contact.position = Vector3(10, 0, 12, 0);
        contact.relativeVelocity = Vector3(-40, 0, 0, 0);
        contact.frictionLimit = 0.8f;
    }
    // The impact the contact makes: its impulse in speed units per mass.
    float Impact() const {
        PhysObjContactPair pair;
        pair.point = contact.position;
        pair.normal = contact.normal;
        pair.relativeVelocity = contact.relativeVelocity;
        pair.bodyB = body;
        return std::fabs(PHYSOBJ_ContactImpulse(pair) * VEHICLE_SpeedScale() * -1.0f / body->GetMass());
    }
};

TEST_F(VehicleContactTest, AnImpactAtTheCrashSpeedIsABumpAndAboveItACrash) {
    struct Case {
        float crashSpeed;
        bool crash;
    };
    const float impact = Impact();
    ASSERT_GT(impact, 0.0f);
    for (const Case c : {Case{impact, false}, Case{std::nextafter(impact, 0.0f), true}}) {
        Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
        record.crashSpeed = c.crashSpeed;
        ContactPoint copy = contact;
        body->GetFirstGeometry()->SetFriction(1.0f);
        const VehicleReactionContext context{&bike, &record, 4, false};
        VehicleHandleContacts(context, &copy, 1);
        if (c.crash) {
            EXPECT_FLOAT_EQ(copy.frictionLimit, 0.05f);
            EXPECT_FLOAT_EQ(body->GetFirstGeometry()->GetFriction(), 0.3f);
            EXPECT_FLOAT_EQ(bike.impacts[0], 1.0f);
            EXPECT_FLOAT_EQ(bike.impacts[2], 1.0f);
        } else {
            EXPECT_FLOAT_EQ(copy.frictionLimit, 0.8f);
            EXPECT_FLOAT_EQ(body->GetFirstGeometry()->GetFriction(), 1.0f);
            // Softened: halfway to the body's centre.
            EXPECT_FLOAT_EQ(copy.position.x, 5.0f);
        }
    }
}

// The rider's impact angle points at the first contact point, whichever
// contact carried the impulse that made the bump.
TEST_F(VehicleContactTest, TheImpactAngleLooksAtTheFirstContact) {
    Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    record.crashSpeed = 1e9f;
    Instance rider{};
    bike.rider = &rider;
    ContactPoint contacts[2] = {contact, contact};
    contacts[0].relativeVelocity = Vector3(-20, 0, 0, 0);   // the weaker of the two, straight ahead on x
    contacts[1].normal = Vector3(0, 1, 0, 0);
    contacts[1].position = Vector3(0, 10, 12, 0);
    VehicleHandleContacts({&bike, &record, 4, true}, contacts, 2);
    ASSERT_GT(bike.impactSpeed, 0.0f);
    EXPECT_FLOAT_EQ(bike.impactAngle, 1.57f) << "toward the first contact, not the strongest";
}

TEST_F(VehicleContactTest, GroundContactsLoseFrictionAndAMasslessBodyTakesNoImpact) {
    Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    record.crashSpeed = 0.0f;
    ContactPoint ground = contact;
    ground.normal = Vector3(0, 0, 1, 0);
    const VehicleReactionContext context{&bike, &record, 4, false};
    VehicleHandleContacts(context, &ground, 1);
    EXPECT_FLOAT_EQ(ground.frictionLimit, 0.0f) << "outside the cone";
    EXPECT_FLOAT_EQ(bike.impacts[0], 0.0f) << "no impact from the ground";

    body->mass = 0.0f;
    ContactPoint wall = contact;
    VehicleHandleContacts(context, &wall, 1);
    EXPECT_FLOAT_EQ(wall.frictionLimit, 0.8f);
    EXPECT_FLOAT_EQ(bike.impacts[0], 0.0f);

    // A reset vehicle (ride state 0) reacts to nothing.
    body->mass = 100.0f;
    const VehicleReactionContext idle{&bike, &record, 0, false};
    VehicleHandleContacts(idle, &wall, 1);
    EXPECT_FLOAT_EQ(wall.frictionLimit, 0.8f);
}

TEST_F(VehicleContactTest, ACreatureHitTakesTheSpeedAboveTheThresholdAsVehicleDamage) {
    Bike bike(nullptr, world, &tuning, body, qel::kWorldUp, qel::kWorldForward);
    record.hitThreshold = 2.0f;
    record.hitFactor = 3.0f;
    record.impactWeight = 0.25f;
    Instance creature{};
    creature.position = Vector3(0, -50, 0);
    qel::HealthData healthData;
    healthData.initial = healthData.maximum = 100;
    qel::HealthComponent health;
    health.Init(&creature, &healthData);
    creature.health = &health;
    VehicleRiderContact hit;
    hit.point = Vector3(0, -40, 0);
    hit.normal = Vector3(0, -1, 0);
    hit.other = &creature;
    struct Case {
        float speed;
        int32_t health;
    };
    // (10 - 2) x 3 = 24; at the threshold nothing.
    for (const Case c : {Case{10.0f, 76}, Case{2.0f, 76}}) {
        bike.roundedSpeed = c.speed;
        VehicleHandleRiderContact({&bike, &record, 4, false}, &hit);
        EXPECT_EQ(creature.health->m_health, c.health) << c.speed;
    }
    // A reset vehicle hits nothing.
    bike.roundedSpeed = 10.0f;
    VehicleHandleRiderContact({&bike, &record, 0, false}, &hit);
    EXPECT_EQ(creature.health->m_health, 76);
    // A factor from the object data far past the damage's range gives the
    // greatest damage, not an undefined conversion.
    record.hitFactor = 1e30f;
    VehicleHandleRiderContact({&bike, &record, 4, false}, &hit);
    EXPECT_EQ(creature.health->m_health, 0);
}

}  // namespace
