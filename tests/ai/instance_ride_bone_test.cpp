// Riding a platform's bone: a plain instance standing on a platform whose
// bone 1 moves and turns is carried along and turned with it.
#include "ai/instance_ride_bone.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_ground.h"
#include "instance/record/instance_pool.h"

namespace {

// A platform with two bones and a rider 10 units along x from bone 1. The fixture owns the
// matrices the platform points at, and each Ride call plays one frame.
class RideBoneTest : public ::testing::Test {
protected:
    RideBoneTest() {
        INSTANCE_InitPool();
        platform = INSTANCE_Alloc();
        rider = INSTANCE_Alloc();
        for (qel::Matrix4& m : bones) qel::Matrix4SetIdentity(m);
        // The pointer skips the root slot, so bone n is bones[n + 1]: bone 1 is bones[2], the one
        // PlaceBone writes.
        platform->boneMatrices = &bones[1];   // bones[0] is the root slot
        platform->boneCountOverride = 2;
        platform->intro = &introRecord;
        platform->introUniqueID = 77;
        PlaceBone(qel::Vector3(100.0f, 0.0f, 0.0f), 0.0f);
        // Both positions are equal, so the rider has no movement of its own when the first ride
        // starts.
        rider->position = rider->prevPosition = qel::Vector3(110.0f, 0.0f, 50.0f);
        m_frameTime = gGT.frameTime;
        gGT.frameTime = 1.0f;
    }
    ~RideBoneTest() override { gGT.frameTime = m_frameTime; }
    void PlaceBone(const qel::Vector3& at, float yaw) {
        qel::Matrix4 m;
        qel::Matrix4BuildRotationZYX(m, qel::Vector3(0.0f, 0.0f, yaw));
        qel::Matrix4SetTranslation(m, at);
        bones[2] = m;
    }
    // Rides for one frame, then copies position and rotation into their previous values, as the
    // end of a frame would. Without that the next call would see the last ride's movement as the
    // rider's own.
    uint32_t Ride(int32_t bone = 1) {
        const uint32_t result = INSTANCE_RideBone(platform, rider, bone, qel::Vector3(0.0f, 0.0f, 50.0f), kRideApply);
        rider->prevPosition = rider->position;
        rider->prevRotation = rider->rotation;
        return result;
    }

    qel::Matrix4 bones[3];
    int32_t introRecord = 0;
    Instance* platform = nullptr;
    Instance* rider = nullptr;
    float m_frameTime = 0.0f;
};

TEST_F(RideBoneTest, TheRiderKeepsItsPlaceInTheBonesFrameAsTheBoneMovesAndTurns) {
    EXPECT_EQ(Ride(), kRideResultRode);
    EXPECT_EQ(rider->ride.platformId, 77u);
    EXPECT_EQ(rider->ride.bone, 1);
    EXPECT_EQ(platform->ride.ridden, 1);
    // The first call has no earlier bone placement to compare with; it only records the ride.
    // Carrying begins with the next call.
    EXPECT_FLOAT_EQ(rider->position.x, 110.0f) << "a new ride moves nothing across";

    PlaceBone(qel::Vector3(130.0f, 0.0f, 0.0f), 0.0f);
    Ride();
    // The rider was 10 units from the bone at x 100, so with the bone at 130 it belongs at 140.
    EXPECT_NEAR(rider->position.x, 140.0f, 1e-3f);
    EXPECT_NEAR(rider->position.z, 50.0f, 1e-3f) << "held at the ground's height";
    EXPECT_TRUE(rider->moved);

    // A turn of 30 degrees carries the rider round the bone and turns it.
    const float turn = 0.5235988f;
    PlaceBone(qel::Vector3(130.0f, 0.0f, 0.0f), turn);
    Ride();
    // The 10 unit offset turns with the bone: x becomes 130 + 8.66 = 138.66 and y is 5 units to
    // one side.
    EXPECT_NEAR(rider->position.x, 130.0f + 10.0f * std::cos(turn), 1e-3f);
    // Only the size is compared, so the test does not depend on which way a positive yaw turns.
    EXPECT_NEAR(std::fabs(rider->position.y), 10.0f * std::sin(turn), 1e-3f);
    EXPECT_NEAR(rider->rotation.z, turn, 1e-4f);
}

TEST_F(RideBoneTest, AGeometryWithoutABoneGivesNothingToRide) {
    const qel::Vector3 before = rider->position;
    EXPECT_EQ(Ride(-1), 0u);
    // The platform has bones 0 and 1, so 5 is past its count. The refusal leaves the rider's
    // platform id at 0, meaning no ride, and its position as it was.
    EXPECT_EQ(Ride(5), 0u) << "a bone the platform has not";
    EXPECT_EQ(rider->ride.platformId, 0u);
    EXPECT_FLOAT_EQ(rider->position.x, before.x);
}

}  // namespace
