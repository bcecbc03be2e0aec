// The shared ground collision: near ground found and snapped onto with its
// message, ground out of reach, no ground, steep and sliding surfaces and
// the normal's check.
#include "instance/record/instance_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/containers/scratch.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

namespace {

using qel::Vector3;
using testsupport::TestMesh;

// It sits at file scope because the handler is a plain function pointer and has no fixture to
// write to. SetUp empties it, and a test that probes more than once clears it between probes.
std::vector<int32_t> s_messages;
// Keeps only the message ids, in the order they arrive, so a test can compare the whole list and
// catch a missing, extra or repeated message.
uintptr_t Record(Instance*, int32_t message, uintptr_t) {
    s_messages.push_back(message);
    return 0;
}

class GroundCollision : public ::testing::Test {
protected:
    // The multibody system is shared by all tests, so it is reset before use. The start at z 10
    // puts a floor at z 0 exactly 10 units below the instance.
    void SetUp() override {
        world = &GetMultibodySystem();
        world->Reset();
        s_messages.clear();
        instance.messageHandler = &Record;
        instance.position = Vector3(0.0f, 0.0f, 10.0f);
    }
    // The test's mesh is a local of the test body and is already gone here, so the mesh group must
    // be cleared before the world is used again. The enemy probe global is zeroed so that no value
    // carries over into the next test.
    void TearDown() override {
        world->ClearMeshGroup(0);
        world->Reset();
        g_enemyGroundProbe = 0;
    }
    // The tree is built before Finish hands out the mesh. The world is given the address of a
    // one-entry array, which is why that entry is a member and not a local of this function.
    void Place(TestMesh& mesh) {
        mesh.BuildTree(4);
        placed = &mesh.Finish();
        world->SetMeshGroup(0, &placed, 1);
    }
    // Passes one reach for both downward distances. The probe is kept in a member because the
    // check writes its results into it and the tests read them afterwards.
    uint32_t Probe(float up, float down, uint32_t flags, float slope = 0.7f) {
        probe = AllocCollisionProbe(up, down, down, 0.0f, 0.0f, 0.0f, slope);
        return INSTANCE_CheckGroundCollision(&instance, probe, flags);
    }

    MultibodySystemImpl* world = nullptr;
    const CollisionMesh* placed = nullptr;
    Instance instance;
    CollisionProbe* probe = nullptr;
};

}  // namespace

TEST_F(GroundCollision, NearGroundIsFoundTakenAndSnappedOnto) {
    TestMesh floor;
    floor.AddQuad(-100, -100, 100, 100, 0.0f);
    Place(floor);
    const uint32_t r = Probe(20.0f, 50.0f, kGroundProbeDisplace | kGroundProbeMessages | kGroundProbeSnap);
    // Compares the whole result, so a steep or airborne bit beside the found bit would fail too.
    EXPECT_EQ(r, kGroundResultFound);
    EXPECT_NEAR(instance.position.z, 0.0f, 1e-4f);
    // From z 10 down to the floor at z 0 the move is 0 - 10 = -10.
    EXPECT_NEAR(probe->extra[2], -10.0f, 1e-4f) << "the displacement along the probe";
    EXPECT_NEAR(probe->surface.z, 1.0f, 1e-6f);
    EXPECT_EQ(s_messages, std::vector<int32_t>{kGroundMessageGround});
    EXPECT_TRUE(instance.groundState & kInstanceGroundGrounded);
    EXPECT_EQ(instance.lastGroundValid, 1);
    EXPECT_GE(instance.groundFace[0], 0);
    EXPECT_NE(instance.surfaceMaterial, 255);
    // Without the snap flag nothing moves; without the message flag nothing is said.
    instance.position = Vector3(0.0f, 0.0f, 10.0f);
    s_messages.clear();
    EXPECT_EQ(Probe(20.0f, 50.0f, kGroundProbeDisplace), kGroundResultFound);
    EXPECT_FLOAT_EQ(instance.position.z, 10.0f);
    EXPECT_TRUE(s_messages.empty());
}

TEST_F(GroundCollision, GroundOutOfReachAndNoGroundLeaveTheInstanceAirborne) {
    struct Case {
        const char* name;
        float floorZ;
        int32_t message;
        // Compared only when it is 255; the 0 of the first case is a filler and expects nothing.
        uint8_t material;
    } cases[] = {{"below the near reach", -60.0f, kGroundMessageBelow, 0}, {"none", -1000.0f, kGroundMessageNone, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh floor;
        floor.AddQuad(-100, -100, 100, 100, c.floorZ);
        Place(floor);
        s_messages.clear();
        // Cleared each round so that the airborne bit checked below must come from this probe and
        // not from the one before.
        instance.groundState = 0;
        instance.position = Vector3(0.0f, 0.0f, 10.0f);
        // The ray reaches 30 + 40 below the start, the near test 30 + 40 - 1.
        probe = AllocCollisionProbe(20.0f, 40.0f, 80.0f, 0.0f, 0.0f, 0.0f, 0.7f);
        const uint32_t r =
            INSTANCE_CheckGroundCollision(&instance, probe, kGroundProbeDisplace | kGroundProbeMessages | kGroundProbeSnap);
        EXPECT_EQ(r & kGroundResultFound, 0u);
        EXPECT_TRUE(r & kGroundResultAirborne);
        EXPECT_TRUE(instance.groundState & kInstanceGroundAirborne);
        EXPECT_EQ(s_messages, std::vector<int32_t>{c.message});
        // The snap flag is passed, yet without found ground the height must stay as it was.
        EXPECT_FLOAT_EQ(instance.position.z, 10.0f);
        if (c.material == 255) EXPECT_EQ(instance.surfaceMaterial, 255);
        // The floor ends with this round of the loop, so the world has to let go of it first.
        world->ClearMeshGroup(0);
    }
}

TEST_F(GroundCollision, SteepGroundIsFoundAsSteepOrAsSlidingWithTheSlideFlag) {
    // A slope of 60 degrees: normal z 0.5, below the 0.7 limit.
    TestMesh slope;
    // Both triangles lie in the plane z = 1.7320508 * x, the factor being the tangent of 60
    // degrees. The plane passes through the origin, 10 below the start, and its unit normal has z
    // = 1 / sqrt(1 + 3) = 0.5.
    slope.AddTriangle({-100, -100, -100 * 1.7320508f}, {100, -100, 100 * 1.7320508f}, {100, 100, 100 * 1.7320508f});
    slope.AddTriangle({-100, -100, -100 * 1.7320508f}, {100, 100, 100 * 1.7320508f}, {-100, 100, -100 * 1.7320508f});
    Place(slope);
    struct Case {
        uint32_t flags;
        int32_t message;
    } cases[] = {{kGroundProbeMessages, kGroundMessageSteep},
                 {kGroundProbeMessages | kGroundProbeSlide, kGroundMessageSliding}};
    for (const Case& c : cases) {
        s_messages.clear();
        instance.position = Vector3(0.0f, 0.0f, 10.0f);
        const uint32_t r = Probe(20.0f, 50.0f, c.flags);
        // The result is the same with and without the slide flag; only the message tells the two
        // cases apart.
        EXPECT_EQ(r, kGroundResultFound | kGroundResultSteep) << c.message;
        EXPECT_EQ(s_messages, std::vector<int32_t>{c.message});
    }
}

TEST(GroundSurfaceNormal, AZeroOrNonFiniteNormalIsNoUsableHit) {
    // The check takes its vector by reference and normalizes it in place: a length of 2 along z is
    // accepted and comes back as 1.
    Vector3 zero(0.0f, 0.0f, 0.0f, 0.0f), nan(NAN, 0.0f, 1.0f, 0.0f), big(0.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_FALSE(INSTANCE_GroundSurfaceNormal(zero));
    EXPECT_FALSE(INSTANCE_GroundSurfaceNormal(nan));
    EXPECT_TRUE(INSTANCE_GroundSurfaceNormal(big));
    EXPECT_FLOAT_EQ(big.z, 1.0f);
}
