// A remote enemy copy flies the jumps its owner sends and snaps back onto
// the replicated position once the jump is due; jump values that cannot be
// flown leave it held.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_remote_controller.h"
#include "ai/game_time.h"
#include "ai/state/enemy_launch.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"

namespace {

using qel::Vector3;

// The enemy clock and the tracker are globals that these tests overwrite, so both are saved before
// a test and restored after it. In the remote controller, hold is 1 while the copy rests on its
// replicated position and 0 while it flies a jump.
class RemoteJumps : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        savedTime = g_enemyTime;
        savedTracker = gGT;
        enemy = std::make_unique<EnemyTestInstance>(object);
        instance = enemy->instance;
        instance->position = Vector3(100.0f, 200.0f, 0.0f);
        remote.instance = instance;
        instance->netController = &remote;
        // The fraction comes first and the whole units second. Starting at 5000 keeps a real due
        // time well apart from the 0 that means no jump is pending.
        g_enemyTime = GameTime{0, 5000};
    }
    void TearDown() override {
        // The instance points to a controller that is a member of this fixture, so the link is cut
        // before the enemy is destroyed.
        instance->netController = nullptr;
        enemy.reset();
        g_enemyTime = savedTime;
        gGT = savedTracker;
    }
    bool Jumping() const { return (enemy->block->statusFlags & kEnemyStatusRemoteJumping) != 0; }

    // Declared before the enemy that is built from it, and therefore destroyed after it.
    EnemyTestObject object{datagen::EnemyDataSpec{}};
    std::unique_ptr<EnemyTestInstance> enemy;
    Instance* instance = nullptr;
    AIRemoteController remote;
    GameTime savedTime;
    GameTracker savedTracker;
};

}  // namespace

// An apex of 0 makes the controller disregard the target: the copy gets no velocity towards (900,
// 900), only the packet's gravity. The due time is then 60 units ahead. At 59 nothing happens, and
// at exactly 60 the copy snaps.
TEST_F(RemoteJumps, WithoutApexTheCopyFallsInPlaceForSixtyFramesThenSnaps) {
    ASSERT_EQ(AIRemoteController::Cast(instance->netController), &remote);
    remote.OnJumpPacketAI(Vector3(900.0f, 900.0f, 0.0f), 0.0f, -2.0f);
    EXPECT_EQ(remote.hold, 0);
    EXPECT_TRUE(Jumping());
    EXPECT_EQ(enemy->block->snapped, 0);
    EXPECT_EQ(remote.keptGravity, -2.0f);
    EXPECT_TRUE(enemy->block->grounding.flags & EnemyGrounding::kFlagNoGroundTest);
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(INSTANCE_GetAcceleration(instance).z, -2.0f);
    g_enemyTime.Add(59u);
    remote.SnapWhenDue();
    EXPECT_EQ(remote.hold, 0) << "not due yet";
    g_enemyTime.Add(1u);
    remote.SnapWhenDue();
    EXPECT_EQ(remote.hold, 1);
    EXPECT_FALSE(Jumping());
    EXPECT_EQ(enemy->block->snapped, 1);
}

TEST_F(RemoteJumps, AnApexJumpIsSolvedToLandOnTheTarget) {
    // The target lies 300, -300 and 50 away from the start. With the apex 80 above it, the copy
    // climbs 130 in all, so its upward speed is the root of 2 * 3 * 130, about 27.9. It rises for
    // about 9.3 units and falls for 7.3, which makes a flight of about 16.6.
    const Vector3 target(400.0f, -100.0f, 50.0f);
    remote.OnJumpPacketAI(target, 80.0f, -3.0f);
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    float time = 0.0f;
    Vector3 solved;
    // The solver takes gravity as a positive magnitude, while the packet and the stored
    // acceleration carry it with a negative sign.
    ASSERT_TRUE(ENEMY_SolveBallistic(target - instance->position, 80.0f, 3.0f, solved, time));
    // Flown for the air time under the packet's gravity, it lands there.
    const float g = INSTANCE_GetAcceleration(instance).z;
    EXPECT_NEAR(instance->position.x + v.x * time, target.x, 1e-2f);
    EXPECT_NEAR(instance->position.y + v.y * time, target.y, 1e-2f);
    EXPECT_NEAR(instance->position.z + v.z * time + 0.5f * g * time * time, target.z, 1e-2f);
    // The apex lies 80 above the higher end.
    EXPECT_NEAR(v.z * v.z / (2.0f * 3.0f), 130.0f, 1e-2f);
    GameTime due{remote.dueFraction, remote.dueWhole};
    EXPECT_NEAR(due.Subtract(g_enemyTime), time, 1e-3f);
}

TEST_F(RemoteJumps, ASecondSnapKeepsTheSmoothingStateOfTheFirst) {
    // This packet brings no gravity, so the copy falls with 3 units of its own.
    remote.OnJumpPacketC(Vector3(1.0f, 0.0f, 4.0f));
    EXPECT_EQ(remote.hold, 0);
    EXPECT_TRUE(Jumping());
    EXPECT_EQ(INSTANCE_GetAcceleration(instance).z, -3.0f);
    EXPECT_TRUE(enemy->block->grounding.flags & EnemyGrounding::kFlagNoGroundTest);
    gGT.gameTimeMs = 4000;
    remote.Snap();
    EXPECT_EQ(remote.stateReceivedPosition.x, 100.0f);
    EXPECT_EQ(remote.receivedTimeMs, 4000u);
    // Moves the copy and the clock between the two snaps. A second snap that recorded its state
    // again would show 500 and 4500 instead of 100 and 4000.
    instance->position = Vector3(500.0f, 0.0f, 0.0f);
    gGT.gameTimeMs = 4500;
    remote.Snap();
    EXPECT_EQ(remote.stateReceivedPosition.x, 100.0f);
    EXPECT_EQ(remote.blendPosition.x, 100.0f);
    EXPECT_EQ(remote.receivedTimeMs, 4000u);
    EXPECT_EQ(remote.hold, 1);
}

TEST_F(RemoteJumps, JumpValuesThatCannotBeFlownLeaveTheCopyHeld) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 target;
        float apex, gravity;
    };
    // Each row spoils one value and keeps the others usable, so each check has to work by itself.
    // Infinity counts as well as NaN.
    const Case cases[] = {
        {Vector3(nan, 0.0f, 0.0f), 10.0f, -2.0f},
        {Vector3(0.0f, 0.0f, inf), 10.0f, -2.0f},
        {Vector3(), nan, -2.0f},
        {Vector3(), 10.0f, inf},
        {Vector3(), 10.0f, 0.0f},   // nothing to solve without gravity
    };
    for (const Case& c : cases) {
        remote.OnJumpPacketAI(c.target, c.apex, c.gravity);
        EXPECT_EQ(remote.hold, 1);
        EXPECT_FALSE(Jumping());
        // No due time may be set for a refused jump, otherwise a later SnapWhenDue could act on a
        // flight that never began.
        EXPECT_EQ(remote.dueWhole, 0u);
        EXPECT_TRUE(std::isfinite(INSTANCE_GetStoredVelocity(instance).z));
    }
    // The other packet kind needs its own check, and its bad value must not end up in the copy's
    // rotation either.
    remote.OnJumpPacketC(Vector3(0.0f, nan, 0.0f));
    EXPECT_EQ(remote.hold, 1);
    EXPECT_TRUE(std::isfinite(instance->rotation.z));
}

// The partner's in-air target: a held copy starts a flight of 60 frames that
// ends there; a target that is not finite leaves it held.
TEST_F(RemoteJumps, AnInAirTargetStartsAFlightThatEndsThere) {
    ENEMY_SetNetworkInAirTarget(instance, Vector3(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f));
    EXPECT_EQ(remote.hold, 1);
    // The way is 60, -60 and 30 over 60 frames, so the speed across the ground is 1 and -1 per
    // frame. For gravity g the upward speed has to be 0.5 - 30 * g, which the test reads back
    // rather than assuming a value for g.
    const Vector3 target(160.0f, 140.0f, 30.0f);
    ENEMY_SetNetworkInAirTarget(instance, target);
    EXPECT_EQ(remote.hold, 0);
    EXPECT_TRUE(Jumping());
    const Vector3 v = INSTANCE_GetStoredVelocity(instance);
    const float g = INSTANCE_GetAcceleration(instance).z;
    const float t = 60.0f;
    EXPECT_NEAR(instance->position.x + v.x * t, target.x, 1e-3f);
    EXPECT_NEAR(instance->position.y + v.y * t, target.y, 1e-3f);
    EXPECT_NEAR(instance->position.z + v.z * t + 0.5f * g * t * t, target.z, 1e-2f);
    GameTime due{remote.dueFraction, remote.dueWhole};
    EXPECT_NEAR(due.Subtract(g_enemyTime), t, 1e-3f);
}
