#include <gtest/gtest.h>

#include "camera/camera_view.h"
#include "frame/camera_follow.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

qel::Matrix4 CameraAt(float x, float y, float z) {
    qel::Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

TEST(CameraFollowInstance, TheUpdateMovesOnlyALiveFollowersRootBoneToTheCamera) {
    EXPECT_EQ(CameraFollowInstance().instance, nullptr);   // empty from the start
    EXPECT_EQ(CameraFollowInstance().serial, 0);
    CameraFollowInstance_Update();   // no follower: nothing

    Instance follower;
    follower.serial = 5;
    qel::Matrix4 bones[2];
    bones[0].m[3][3] = 0.5f;
    // The cameras the queries answer from are the first player's.
    test_players::SetPlayers(1);
    SetDefaultCameraTransform(CameraAt(1.0f, 2.0f, 3.0f));
    CameraFollowInstance().Set(&follower);
    CameraFollowInstance_Update();   // no bone matrices yet: nothing to move

    follower.boneMatrices = bones;
    CameraFollowInstance_Update();
    EXPECT_EQ(bones[0].m[3][0], 1.0f);
    EXPECT_EQ(bones[0].m[3][1], 2.0f);
    EXPECT_EQ(bones[0].m[3][2], 3.0f);
    EXPECT_EQ(bones[0].m[3][3], 0.5f);   // the fourth value is kept
    EXPECT_EQ(bones[1].m[3][0], 0.0f);   // only bone 0 moves

    // The pooled record reused for another instance is no longer the follower.
    follower.serial = 6;
    SetDefaultCameraTransform(CameraAt(7.0f, 8.0f, 9.0f));
    CameraFollowInstance_Update();
    EXPECT_EQ(bones[0].m[3][0], 1.0f);

    CameraFollowInstance() = qel::InstanceHandle{};
    SetDefaultCameraTransform(qel::Matrix4{});
    PlayerManager::Destroy();
}

}  // namespace
