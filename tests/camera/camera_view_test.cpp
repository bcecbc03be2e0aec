// The camera queries and the view block the once-a-frame camera update
// writes: whose view applies, the override, the block's view matrix, planes
// and projection scale, and the cinematic switches.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "camera/camera_view_planes.h"
#include "camera/player_camera.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "support/test_players.h"

namespace {

using qel::Matrix4;
using qel::Vector3;

// Only the translation row is written; the rest stays as the default constructor leaves it, so a
// single number read back from m[3] tells which matrix answered a query.
Matrix4 At(float x, float y, float z) {
    Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Every test works on globals: the tracker, the default camera transform, the shared-view switch
// and the players. The fixture puts each of them back, so no test depends on what another left
// behind.
class CameraViewTest : public ::testing::Test {
protected:
    // Copies the tracker whole before changing it, which lets a test alter the frame counter or
    // the unit freely. The shared view is set explicitly because one test turns it off.
    void SetUp() override {
        m_saved = gGT;
        gGT.stateFlags &= ~kStateFlagDebugCamera;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        PLAYER_SetSharedView(true);
    }
    // The tracker goes back last, so destroying the players and resetting the camera still run
    // under the test's own flags and timing.
    void TearDown() override {
        PlayerManager::Destroy();
        SetDefaultCameraTransform(qel::kMatrix4Identity);
        PLAYER_SetSharedView(true);
        gGT = m_saved;
    }
    GameTracker m_saved;
};

TEST_F(CameraViewTest, WithoutAPlayerTheQueriesGiveTheIdentityNoFieldOfViewAndNoRotation) {
    // The default camera is moved off the origin first. An identity result then proves that a null
    // player does not fall through to the default camera.
    SetDefaultCameraTransform(At(5.0f, 6.0f, 7.0f));
    const Matrix4 camera = CAMERA_GetPlayerCameraTransform(nullptr);
    const Matrix4 view = CAMERA_GetInstanceCurrentViewMatrix(nullptr);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(camera.m[r][c], qel::kMatrix4Identity.m[r][c]);
            EXPECT_EQ(view.m[r][c], qel::kMatrix4Identity.m[r][c]);
        }
    EXPECT_EQ(CAMERA_GetPlayerFov(nullptr), 0.0f);
    const qel::Vector4 rotation = GetViewerRotation(nullptr);
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(rotation.z, 0.0f);
    EXPECT_EQ(CAMERA_GetPlayerTargetInstance(nullptr), nullptr);
    EXPECT_EQ(PlayerCamera::GetRatio192(nullptr), 0.0f);
    // There is no expectation here: the step passes by returning.
    CAMERA_UpdatePlayerCamera(nullptr);   // nothing to update
}

TEST_F(CameraViewTest, ThePlacedGameCameraAnswersThroughThePlayersManager) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    SetDefaultCameraTransform(At(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(CAMERA_GetPlayerCameraTransform(player).m[3][1], 6.0f);
    // A view matrix undoes the camera's placement, so with no turn in the transform an eye at z =
    // 7 gives a translation of -7.
    EXPECT_EQ(CAMERA_GetPlayerCurrentViewMatrix(nullptr).m[3][2], -7.0f) << "none given: the first player's";
    EXPECT_FLOAT_EQ(CAMERA_GetPlayerFov(player), 1.5707964f) << "no settings: the base camera's 90 degrees";
    // The placed transform has no turn of its own, yet it reads as a quarter turn about x. Code
    // that compares rotations has to count from that angle, not from zero.
    EXPECT_NEAR(GetViewerRotation(player->m_instance).x, 1.5707964f, 1e-3f);
    // The game camera follows nothing yet: the target is the player's own instance.
    EXPECT_EQ(CAMERA_GetPlayerTargetInstance(player), player->m_instance);
    EXPECT_EQ(CAMERA_GetPlayerTargetInstance(nullptr), nullptr) << "no player given";
}

TEST_F(CameraViewTest, TheOverrideAnswersEveryQueryAndTheUpdateLeavesTheBlockAlone) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    PlayerCamera& block = player->camera;
    block.overrideActive = 1;
    // Each override field gets its own value, so an answer shows which field it came from: 3 from
    // the camera matrix, -1 from the view matrix, 0.7 from the field of view.
    block.overrideCameraMatrix = At(1.0f, 2.0f, 3.0f);
    block.overrideViewMatrix = At(-1.0f, -2.0f, -3.0f);
    block.overrideFov = 0.7f;
    block.overrideRotation = qel::Vector4(0.1f, 0.2f, 0.3f, 0.0f);
    // The ordinary view matrix holds 9 as a marker. Any write by the update below would replace
    // it.
    block.viewMatrix = At(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(CAMERA_GetPlayerCameraTransform(player).m[3][2], 3.0f);
    EXPECT_EQ(CAMERA_GetInstanceCurrentViewMatrix(player->m_instance).m[3][0], -1.0f);
    EXPECT_EQ(CAMERA_GetPlayerFov(player), 0.7f);
    EXPECT_EQ(GetViewerRotation(player->m_instance).z, 0.3f);
    // The manager stamps the frame it last ran in, so a stamp other than 10 shows that the update
    // returned before reaching it.
    gGT.gameplayFrameCounter = 10;
    CAMERA_UpdatePlayerCamera(player);
    EXPECT_EQ(block.viewMatrix.m[3][0], 9.0f) << "untouched under the override";
    EXPECT_NE(player->m_cameraManager->FrameStamp(), 10) << "the manager did not run";
    block.overrideActive = 0;
}

TEST_F(CameraViewTest, TheFirstPlayerViewFlagGivesEveryPlayerTheFirstPlayersBlock) {
    test_players::SetPlayers(2);
    Player* first = PlayerManager::GetPlayer(0);
    Player* second = PlayerManager::GetPlayer(1);
    // With both overrides on, a query returns a stored matrix directly, and the x value 1 or 2
    // names the block that was read.
    for (Player* p : {first, second}) p->camera.overrideActive = 1;
    first->camera.overrideCameraMatrix = At(1.0f, 0.0f, 0.0f);
    second->camera.overrideCameraMatrix = At(2.0f, 0.0f, 0.0f);
    EXPECT_EQ(CAMERA_GetPlayerCameraTransform(second).m[3][0], 1.0f);
    // Without the shared view the same query on the same player moves from the first block to the
    // second, 1 becoming 2.
    PLAYER_SetSharedView(false);
    EXPECT_EQ(CAMERA_GetPlayerCameraTransform(second).m[3][0], 2.0f);
    EXPECT_EQ(GetPlayerCameraBlock(second), &second->camera);
    for (Player* p : {first, second}) p->camera.overrideActive = 0;
}

TEST_F(CameraViewTest, TheUpdateWritesTheViewForTheVirtualScreenOncePerManagerAndFrame) {
    test_players::SetPlayers(2);
    Player* first = PlayerManager::GetPlayer(0);
    Player* second = PlayerManager::GetPlayer(1);
    // The once-per-frame checks further down rest on both players having one manager, so the test
    // stops here if they do not.
    ASSERT_EQ(first->m_cameraManager, second->m_cameraManager);
    CameraManager& manager = *first->m_cameraManager;
    first->m_instance->serial = 12;   // live: the manager's player-driven steps run
    manager.SetPlayerInstance(first->m_instance);
    SetDefaultCameraTransform(At(10.0f, 20.0f, 30.0f));
    gGT.gameplayFrameCounter = 5;
    CAMERA_UpdatePlayerCamera(first);
    EXPECT_EQ(manager.FrameStamp(), 5);
    const PlayerCamera& block = first->camera;
    // tan(45 degrees) (a game camera without settings keeps the base
    // camera's field of view), the x column scaled by (4/3) / the display's
    // aspect (4:3 without a device: 1) and the y column by 448 / 384; the
    // translation at the eye point.
    EXPECT_NEAR(block.tanHalfFov, 1.0f, 1e-5f);
    // 448 / 384 is about 1.1667. The same factor reaches the y translation, so an eye at y = 20
    // gives about -23.33 rather than -20, while z is not scaled and stays at -30.
    EXPECT_NEAR(block.viewMatrix.m[1][1], 448.0f / 384.0f, 1e-5f);
    EXPECT_NEAR(block.viewMatrix.m[0][0], 1.3333334f / 1.3333f, 1e-4f);
    EXPECT_NEAR(block.viewMatrix.m[3][1], -20.0f * 448.0f / 384.0f, 1e-3f);
    EXPECT_NEAR(block.viewMatrix.m[3][2], -30.0f, 1e-4f);
    EXPECT_NEAR(PlayerCamera::GetRatio192(first), 192.0f, 1e-2f);
    EXPECT_NEAR(GetProjectionScale(), 192.0f, 1e-2f);
    // The planes: near at 16 facing the eye, four sides through the eye, the
    // side ones at f = t / a (the display's aspect without a device, 1.3333)
    // as the planes' own builder gives them.
    const CameraCullingPlanes rule = CAMERA_BuildCullingPlanes(1.0f, 1.3333f, 16.0f);
    for (int32_t i = 0; i < PlayerCamera::kPlaneCount; ++i) {
        EXPECT_FLOAT_EQ(block.planeNormals[i].x, rule.normals[i].x) << i;
        EXPECT_FLOAT_EQ(block.planeNormals[i].z, rule.normals[i].z) << i;
    }
    // Dividing z by x cancels the normal's length and leaves the slope alone: f = 1 / 1.3333,
    // about 0.75, with a negative sign.
    EXPECT_NEAR(block.planeNormals[PlayerCamera::kFirstEdgePlane].z / block.planeNormals[PlayerCamera::kFirstEdgePlane].x,
                -1.0f / 1.3333f, 1e-5f);
    EXPECT_EQ(block.planeNormals[PlayerCamera::kNearPlane].z, -1.0f);
    EXPECT_FLOAT_EQ(block.planeOffsets[PlayerCamera::kNearPlane], -16.0f);
    for (int32_t i = PlayerCamera::kFirstEdgePlane; i < PlayerCamera::kPlaneCount; ++i) {
        const qel::Vector4& n = block.planeNormals[i];
        // The edge normals must have unit length for the offsets to be distances, and an offset of
        // 0 puts the plane through the eye.
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << i;
        EXPECT_NEAR(block.planeOffsets[i], 0.0f, 1e-4f) << i;
        EXPECT_LT(n.z, 0.0f) << i << ": the view axis lies inside";
    }
    // The second player shares the manager: nothing more this frame.
    SetDefaultCameraTransform(At(0.0f, 0.0f, 0.0f));
    // A request is applied when the manager updates, so the applied value works as a probe. It
    // stays 1 through the second player's call in frame 5 and becomes 40 in frame 6.
    manager.HandleRequest(40);
    CAMERA_UpdatePlayerCamera(second);
    EXPECT_EQ(manager.GetAppliedRequest(), 1) << "the manager did not update again";
    gGT.gameplayFrameCounter = 6;
    CAMERA_UpdatePlayerCamera(second);
    EXPECT_EQ(manager.GetAppliedRequest(), 40);
    // The call was made for the second player, yet the new view lands in the first player's block.
    EXPECT_EQ(first->camera.viewMatrix.m[3][2], 0.0f) << "the shared view's block is player 0's";
    first->m_instance->serial = 0;
}

TEST_F(CameraViewTest, TheViewModeSwitchesTheCinematicAndModelViewCameras) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    CameraManager& manager = *player->m_cameraManager;
    // View mode 11 starts the cinematic camera in mode 0 and view mode 12 starts it in mode 1.
    // Neither changes the mode while that camera is current, so it has to be ended before 12 takes
    // effect.
    SetPlayerViewMode(player, 11);
    ASSERT_TRUE(manager.IsCinematicActive());
    EXPECT_EQ(manager.Cinematic().CinematicMode(), 0);
    SetPlayerViewMode(player, 12);
    EXPECT_EQ(manager.Cinematic().CinematicMode(), 0) << "already current: nothing";
    EndCinematicCamera(player);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    SetPlayerViewMode(player, 12);
    EXPECT_EQ(manager.Cinematic().CinematicMode(), 1);
    EndCinematicCamera(player);

    Instance model;
    model.serial = 8;
    // The model view camera takes its target from the player's block when mode 6 is set, so the
    // target has to be in place first.
    player->camera.modelViewTarget = &model;
    SetPlayerViewMode(player, 6);
    ASSERT_TRUE(manager.IsModelViewActive());
    EXPECT_EQ(manager.ModelView().GetTargetInstance(), &model);
    EXPECT_EQ(manager.Layer(), kCameraLayerDebug);
    SetPlayerViewMode(player, 3);   // any other kind leaves it
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    // The model is a local of this test, while the player lives on until the teardown, so the
    // pointer is cleared before the model goes out of scope.
    player->camera.modelViewTarget = nullptr;
}

}  // namespace
