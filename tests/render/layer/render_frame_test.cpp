// The render layer's frame order, its views and the view queries, with the
// players and cameras of the view hooks played by the test (no render device:
// the layer's step counts record the order).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/monitor_drawable.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "render/layer/view_steps.h"
#include "render/layer/water_surfaces.h"

namespace {

// A stand-in player: the view record, the camera block's matrix, the camera
// manager it reports and its water.
struct FakePlayer {
    RenderView view;
    qel::Matrix4 viewMatrix;
    // The ratio192 hook divides 192 by this, so the default 1 gives 192, and 0 makes the hook
    // answer 0 instead of dividing.
    float projection = 1.0f;
    int cameraManager = 0;    // address only
    bool underWater = false;
    // The water level without its wave. Inside a volume the wave is added to it; outside, the
    // surface counts alone.
    float waterSurface = 0.0f;
    Instance* waterVolume = nullptr;
    float wave = 0.0f;
    qel::Matrix4 camera;
};

// What the hooks answer from. The lambdas below capture nothing, so all they need has to be
// reachable through the global g_world, and a test changes the scene by writing to it.
struct World {
    // Pointers to the fixture's fakes, which end with the test. SetUp replaces the whole World, so
    // no test starts with the list of the one before.
    std::vector<FakePlayer*> players;
    bool singleCamera = false;
    int cameraKind = -1;
    bool cinematicActive = false;
};
World g_world;

// The Player pointers the layer sees are really addresses of FakePlayer records. They mean
// something only when cast back here, inside a hook; code that read a Player's own fields through
// one would read the wrong bytes.
FakePlayer* Fake(const Player* p) { return reinterpret_cast<FakePlayer*>(const_cast<Player*>(p)); }
Player* AsPlayer(FakePlayer* f) { return reinterpret_cast<Player*>(f); }

void InstallHooks() {
    RenderViewHooks h;
    h.playerCount = [] { return static_cast<int32_t>(g_world.players.size()); };
    h.singleCamera = [] { return g_world.singleCamera; };
    // An index past the last player answers null, so a loop over more views than players finds
    // nobody.
    h.player = [](int32_t i) {
        return i < static_cast<int32_t>(g_world.players.size()) ? AsPlayer(g_world.players[i]) : nullptr;
    };
    h.viewOf = [](Player* p) { return &Fake(p)->view; };
    // The address of a field in the fake serves as its manager: different for each fake, and not
    // to be read through.
    h.cameraManagerOf = [](const Player* p) { return reinterpret_cast<CameraManager*>(&Fake(p)->cameraManager); };
    h.playerFov = [](const Player*, float) { return 1.0471976f; };
    // With no player the camera is the identity, which puts the default view at the origin.
    h.cameraTransform = [](const Player* p) { return p != nullptr ? Fake(p)->camera : qel::kMatrix4Identity; };
    h.playerViewMatrix = [](const Player* p) { return static_cast<const qel::Matrix4*>(&Fake(p)->viewMatrix); };
    // A null player means the first one. With no players, or with a projection of 0, the answer is
    // 0 and no division takes place.
    h.ratio192 = [](const Player* p) {
        if (p == nullptr && !g_world.players.empty()) p = AsPlayer(g_world.players[0]);
        return p != nullptr && Fake(p)->projection != 0.0f ? 192.0f / Fake(p)->projection : 0.0f;
    };
    // Finds the player by comparing manager addresses. A manager that belongs to no current
    // player, null included, is not under water.
    h.cameraUnderWater = [](CameraManager* m) {
        for (FakePlayer* f : g_world.players)
            if (reinterpret_cast<CameraManager*>(&f->cameraManager) == m) return f->underWater;
        return false;
    };
    h.cameraKind = [](CameraManager*) { return static_cast<int32_t>(g_world.cameraKind); };
    h.waterSurface = [](const Player* p) { return Fake(p)->waterSurface; };
    h.waterVolume = [](const Player* p) { return Fake(p)->waterVolume; };
    // The volume and the position are ignored: the wave is the first player's, and still water
    // when there are no players.
    h.waveHeight = [](Instance*, const qel::Vector3&) {
        return g_world.players.empty() ? 0.0f : g_world.players[0]->wave;
    };
    h.cinematicActive = [] { return g_world.cinematicActive; };
    RENDER_SetViewHooks(h);
}

class RenderFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears game mode, state flags, times and the current cinematic at once, so a test sets
        // just the fields it is about.
        std::memset(&gGT, 0, sizeof gGT);
        g_world = World{};
        InstallHooks();
        // Step counts, frozen time, the viewport table and the layer's pause are global too and
        // would carry over from the test before.
        RENDER_ResetStepCounts();
        RENDER_SetRenderTimeFrozen(false);
        RENDER_SetViewportLayout(nullptr, 0);
        layer = qelRenderLayer::GetInstance();
        layer->SetPaused(false);
        for (int i = 0; i < 2; ++i) {
            FakePlayer& p = fakes[i];
            p = FakePlayer{};
            // Each view looks at its own player, as in normal play. The pointer has to be set
            // after the fake is reset, since the reset overwrites the view.
            p.view.viewedPlayer = AsPlayer(&p);
            p.view.viewIndex = i;
        }
    }
    void TearDown() override {
        // The fakes go away with the fixture while g_world still holds their addresses, so empty
        // hooks replace the ones that would follow them.
        RENDER_SetViewHooks(RenderViewHooks{});
        RENDER_SetViewportLayout(nullptr, 0);
        RENDER_SetRenderTimeFrozen(false);
        std::memset(&gGT, 0, sizeof gGT);
    }
    // Puts the first n fakes in play, in order; n may be 0 to 2, the size of the array.
    void UsePlayers(int n) {
        g_world.players.clear();
        for (int i = 0; i < n; ++i) g_world.players.push_back(&fakes[i]);
    }

    qelRenderLayer* layer = nullptr;
    FakePlayer fakes[2];
};

TEST_F(RenderFrameTest, FrameOrderSetsUpOneViewPerPlayerThenOneOverlayAndOneFrameEnd) {
    struct Case {
        const char* what;
        int players;
        bool debugCamera;
        bool onlyFirstView;
        int views;
    };
    const Case cases[] = {
        {"debug camera: one shared view", 2, true, false, 1},
        {"two players, every view", 2, false, false, 2},
        {"two players, only the first view", 2, false, true, 1},
        {"no players", 0, false, false, 0},
    };
    // The overlay and the frame end run once whatever the number of views, even with none, while
    // scene ends and fades follow the views. Two players behind the debug camera share one view.
    for (const Case& c : cases) {
        UsePlayers(c.players);
        gGT.stateFlags = c.debugCamera ? kStateFlagDebugCamera : 0;
        RENDER_ResetStepCounts();
        // The layer's totals and the frame counter are not reset between cases, so they are noted
        // here and compared as differences. The step counts are reset and are compared directly.
        const uint64_t views = layer->ViewsRendered();
        const uint64_t frames = layer->FramesRendered();
        const uint32_t counter = gGT.renderedFrameCounter;
        layer->RenderFrame(&gGT, c.onlyFirstView);
        const RenderStepCounts& n = RENDER_GetStepCounts();
        EXPECT_EQ(layer->ViewsRendered() - views, static_cast<uint64_t>(c.views)) << c.what;
        EXPECT_EQ(n.endScenes, c.views) << c.what << ": each view ends its own scene";
        EXPECT_EQ(n.fades, c.views) << c.what;
        EXPECT_EQ(n.overlayPasses, 1) << c.what;
        EXPECT_EQ(n.frameEnds, 1) << c.what;
        EXPECT_EQ(layer->FramesRendered() - frames, 1u) << c.what;
        EXPECT_EQ(gGT.renderedFrameCounter, counter + 1) << c.what;
    }
    // In debug-camera mode the players' own views were not set up: the
    // shared view (no player) was.
    UsePlayers(2);
    gGT.stateFlags = kStateFlagDebugCamera;
    // A marker that setting up this view would overwrite. It is still there after the frame, so
    // the player's view was left alone.
    fakes[0].view.desc.nearPlane = -5.0f;
    layer->RenderFrame(&gGT, false);
    EXPECT_EQ(fakes[0].view.desc.nearPlane, -5.0f);
}

TEST_F(RenderFrameTest, APausedLayerDrawsScreenItemsButNoWorldAndKeepsTheRenderUnit) {
    UsePlayers(1);
    // A frame without the pause comes first, to show that a drawn view does set the render unit;
    // otherwise the unchanged value below would prove nothing.
    layer->RenderFrame(&gGT, true);
    const void* unit = gGT.renderUnitLevel;
    EXPECT_NE(unit, nullptr) << "a drawn view marks the render unit";
    layer->SetPaused(true);
    RENDER_ResetStepCounts();
    // A different address than the layer would put here, so the check at the end can tell a kept
    // value from one written again.
    gGT.renderUnitLevel = &fakes[1];
    layer->RenderFrame(&gGT, true);
    const RenderStepCounts& n = RENDER_GetStepCounts();
    EXPECT_EQ(n.fades, 1);
    EXPECT_EQ(n.edgeLabels, 1);
    EXPECT_EQ(n.subtitles, 1);
    // One sum covers the five world steps: if a single one had run, the total would not be 0.
    EXPECT_EQ(n.environments + n.ropes + n.effects + n.water + n.worldLabels, 0);
    EXPECT_EQ(gGT.renderUnitLevel, &fakes[1]) << "the render unit keeps its last value";
    layer->SetPaused(false);
}

TEST_F(RenderFrameTest, GameStatesStopOrFreezeTheSubtitles) {
    UsePlayers(1);
    struct Case {
        uint8_t mode;
        int subtitles, frozen;
    };
    // In the paused menu the subtitles are still drawn but counted as frozen as well; with time
    // stopped they are not drawn at all.
    for (const Case& c : {Case{kGameModeRunning, 1, 0}, Case{kGameModePausedMenu, 1, 1}, Case{kGameModeTimeStopped, 0, 0}}) {
        gGT.gameMode = c.mode;
        RENDER_ResetStepCounts();
        layer->RenderFrame(&gGT, true);
        EXPECT_EQ(RENDER_GetStepCounts().subtitles, c.subtitles) << int(c.mode);
        EXPECT_EQ(RENDER_GetStepCounts().frozenSubtitles, c.frozen) << int(c.mode);
    }
}

TEST_F(RenderFrameTest, FrameBeginTimeAndCinematicSceneDistances) {
    UsePlayers(1);
    struct Case {
        const char* what;
        bool frozen;
        uint32_t flags;
        float expected;
    };
    // The two clocks get different values, one read in thirtieths and the other in sixtieths. A
    // paused game takes the unscaled one, and frozen render time gives 0 whatever they hold.
    gGT.frameTime = 1.5f;
    gGT.unscaledFrameStep = 3.0f;
    const Case cases[] = {
        {"scaled time in thirtieths", false, 0, 1.5f / 30.0f},
        {"a game pause takes the unscaled time in sixtieths", false, kStateFlagPaused, 3.0f / 60.0f},
        {"frozen render time", true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        RENDER_SetRenderTimeFrozen(c.frozen);
        gGT.stateFlags = c.flags;
        layer->RenderFrame(&gGT, true);
        EXPECT_FLOAT_EQ(RENDER_GetStepCounts().lastFrameTime, c.expected) << c.what;
    }
    RENDER_SetRenderTimeFrozen(false);
    gGT.stateFlags = 0;

    // Serves as an address that is not null; the hook, not this object, says whether the cinematic
    // is active.
    static const int cinematic = 0;
    gGT.currentCinematic = &cinematic;
    // The reset sets the distances back to 0, so the check after the first frame can tell that
    // nothing was written.
    RENDER_ResetStepCounts();
    layer->RenderFrame(&gGT, true);
    EXPECT_EQ(RENDER_GetStepCounts().sceneDistances[2], 0.0f) << "current but not active: no distances";
    EXPECT_EQ(RENDER_GetStepCounts().cinematicLights, 1) << "its light overrides still apply";
    // The same cinematic, now active: the three scene distances are filled in on the next frame.
    g_world.cinematicActive = true;
    layer->RenderFrame(&gGT, true);
    const float* d = RENDER_GetStepCounts().sceneDistances;
    EXPECT_EQ(d[0], 2000.0f);
    EXPECT_EQ(d[1], 7000.0f);
    EXPECT_EQ(d[2], 20000.0f);
    // Ends the cinematic, so the global does not go on pointing at this test's variable.
    gGT.currentCinematic = nullptr;
}

TEST_F(RenderFrameTest, ViewportsComeFromTheLayoutTableAndDefaultToFullScreen) {
    // One view full; two side by side; many in quarters. The short table
    // below ends before view 1's pair of the two-view layout.
    const float table[20] = {1, 1, 0, 0, 0.5f, 1, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f};
    struct Case {
        const char* what;
        uint32_t count;
        int players;
        bool onlyFirst;
        int index;
        float left, top, width, height;
    };
    // A count of 8 ends right after view 0's pair, so view 1 keeps the half width but takes view
    // 0's place. A count of 4 ends before the two-view row, which leaves the full screen. With
    // only the first view drawn, the one-view row is used although there are two players.
    const Case cases[] = {
        {"no table", 0, 2, false, 1, 0, 0, 1, 1},
        {"one view", 20, 2, true, 0, 0, 0, 1, 1},
        {"two views, view 0", 20, 2, false, 0, 0, 0, 0.5f, 1},
        {"two views, view 1", 20, 2, false, 1, 0.5f, 0, 0.5f, 1},
        {"two views, an index past them", 20, 2, false, 2, 0, 0, 0.5f, 1},
        {"a table short of view 1's pair", 8, 2, false, 1, 0, 0, 0.5f, 1},
        {"a table short of the two-view row", 4, 2, false, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        UsePlayers(c.players);
        // The layer is told how many numbers it may read, and the shorter counts use the start of
        // the same table. No table is given as null with a count of 0.
        RENDER_SetViewportLayout(c.count > 0 ? table : nullptr, c.count);
        qel::RenderViewDesc desc;
        FillViewDesc(desc, c.index, c.onlyFirst, qel::kMatrix4Identity, 1.0f, 1.0f);
        EXPECT_EQ(desc.viewport[0], c.left) << c.what;
        EXPECT_EQ(desc.viewport[1], c.top) << c.what;
        EXPECT_EQ(desc.viewport[2], c.width) << c.what;
        EXPECT_EQ(desc.viewport[3], c.height) << c.what;
    }
}

TEST_F(RenderFrameTest, SetupViewFillsTheDescriptionFromTheCamera) {
    UsePlayers(1);
    RenderViewState& state = RENDER_GetViewState();
    // The view state is global and this test changes its matrices and its queue. A copy is kept
    // here and written back on the last line.
    const RenderViewState saved = state;
    qel::Matrix4SetTranslation(fakes[0].camera, qel::Vector3(5.0f, 6.0f, 7.0f));
    // Puts a number in the down row that has no match elsewhere, so its change of sign can be
    // followed into the description and into the view state.
    fakes[0].camera.m[1][0] = 0.25f;
    // SetupView takes the aspect from the viewport already in the description: 0.5 / 1 x 4 / 3 =
    // 0.6667.
    fakes[0].view.desc.viewport[2] = 0.5f;
    fakes[0].view.desc.viewport[3] = 1.0f;
    state.queuedItems = 3;
    SetupView(&fakes[0].view, true, true);
    const qel::RenderViewDesc& d = fakes[0].view.desc;
    EXPECT_NEAR(d.aspect, 0.6667f, 1e-4f) << "a half-wide view on a 4:3 display";
    EXPECT_EQ(d.camera.m[1][0], -0.25f) << "the camera as the device takes it: its down row turned round";
    // The identity's 1 in the down row comes out as -1; the right and forward rows keep theirs.
    EXPECT_EQ(d.camera.m[1][1], -1.0f);
    EXPECT_EQ(d.camera.m[0][0], 1.0f);
    EXPECT_EQ(d.camera.m[2][2], 1.0f);
    EXPECT_EQ(d.camera.m[3][2], 7.0f);
    EXPECT_FLOAT_EQ(d.fieldOfView, 1.0471976f);
    EXPECT_EQ(state.queuedItems, 0) << "2D items queued before the set-up are dropped";
    // The state keeps the camera in its turned form, the same as in the description, and not as
    // the game gave it.
    EXPECT_EQ(state.currentViewMatrix.m[1][0], -0.25f);
    EXPECT_EQ(state.previousViewMatrix.m[3][0], 5.0f);
    // The next view begins with this one as its previous view; the default
    // view looks through the default camera.
    SetupView(nullptr, false, true);
    EXPECT_EQ(RENDER_GetDefaultView().desc.camera.m[3][0], 0.0f);
    EXPECT_EQ(state.previousViewMatrix.m[3][0], 0.0f);
    state = saved;
}

TEST(DeviceCameraFromGame, PointsAboveAndRightOfAGameCameraLandUpAndRightOnTheScreen) {
    // A game camera 100 above the floor looking along +y (rows right, down,
    // forward, position, as the game cameras build them), and one turned a
    // quarter turn to look along -x: what stands above the eye in the world
    // must come out with a positive device y (the top of the screen), what
    // stands to its right with a positive x, and depth along forward stays.
    struct Case {
        const char* what;
        qel::Vector3 right, down, forward;
    } cases[] = {{"looking along +y", {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}},
                 {"looking along -x", {0, 1, 0, 0}, {0, 0, -1, 0}, {-1, 0, 0, 0}}};
    // The second camera is turned so that its right is +y. A change of sign tied to a world axis,
    // instead of to the camera's own down row, would fail in one of the two cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qel::Vector3 eye(0.0f, 0.0f, 100.0f, 0.0f);
        qel::Matrix4 game;
        qel::Matrix4FromAxesAndPosition(game, c.right, c.down, c.forward, eye);
        const qel::Matrix4 device = RENDER_DeviceCameraFromGame(game);
        qel::Matrix4 view;
        // The camera matrix takes points from the view to the world; its inverse takes world
        // points into the view, where x, y and depth can be read.
        qel::Matrix4Invert(view, device);
        const qel::Vector3 ahead = eye + c.forward * 500.0f;
        qel::Vector3 above, right;
        // The game's down row is (0, 0, -1) and its turned form is (0, 0, 1), so a point 50 higher
        // than the one straight ahead gets y = +50. Its depth stays 500.
        qel::Matrix4TransformPoint(above, view, ahead + qel::Vector3(0.0f, 0.0f, 50.0f, 0.0f));
        qel::Matrix4TransformPoint(right, view, ahead + c.right * 30.0f);
        EXPECT_NEAR(above.x, 0.0f, 1e-3f);
        EXPECT_NEAR(above.y, 50.0f, 1e-3f) << "up in the world is up on the screen";
        EXPECT_NEAR(above.z, 500.0f, 1e-3f);
        EXPECT_NEAR(right.x, 30.0f, 1e-3f);
        EXPECT_NEAR(right.y, 0.0f, 1e-3f);
        // The position and the other rows pass unchanged; row 1 only turns.
        for (int k = 0; k < 3; ++k) {
            // Exact comparison is right here, because the rows are copied or change sign and
            // nothing is rounded.
            EXPECT_EQ(device.m[0][k], game.m[0][k]);
            EXPECT_EQ(device.m[1][k], -game.m[1][k]);
            EXPECT_EQ(device.m[2][k], game.m[2][k]);
            EXPECT_EQ(device.m[3][k], game.m[3][k]);
        }
    }
}

TEST_F(RenderFrameTest, ViewMatrixQueriesFollowTheSharedCamera) {
    UsePlayers(2);
    // Different x values, 11 and 22, show whose matrix an answer came from.
    fakes[0].viewMatrix.m[3][0] = 11.0f;
    fakes[1].viewMatrix.m[3][0] = 22.0f;
    // With a single camera, asking for the second fake's matrix still gives the first fake's.
    g_world.singleCamera = true;
    EXPECT_EQ(GetPlayerViewMatrix(AsPlayer(&fakes[1]))->m[3][0], 11.0f) << "single camera: player 1's";
    g_world.singleCamera = false;
    EXPECT_EQ(GetPlayerViewMatrix(AsPlayer(&fakes[1]))->m[3][0], 22.0f);
    EXPECT_EQ(GetPlayerViewMatrix(nullptr)->m[3][0], 11.0f) << "null: the first player's";
    // An instance that is no player's has no view of its own and falls back to the first player's:
    // x = 11 and the scale 192 / 1 = 192.
    Instance plain;
    EXPECT_EQ(GetInstanceViewMatrix(&plain).m[3][0], 11.0f);
    EXPECT_EQ(GetInstanceViewProjectionScale(&plain), 192.0f);
    // Without players the queries must still answer: the identity matrix, a scale of 0 and a
    // camera kind of -1.
    UsePlayers(0);
    EXPECT_EQ(GetPlayerViewMatrix(nullptr)->m[3][0], 0.0f) << "no players: identity";
    EXPECT_EQ(GetPlayerViewMatrix(nullptr)->m[0][0], 1.0f);
    EXPECT_EQ(GetInstanceViewProjectionScale(&plain), 0.0f);
    EXPECT_EQ(GetViewCameraKind(nullptr), -1) << "no camera manager";
    UsePlayers(1);
    g_world.cameraKind = 11;
    EXPECT_EQ(GetViewCameraKind(nullptr), 11) << "the first player's manager";
}

TEST_F(RenderFrameTest, WaterStateCountsACameraAtTheLevelAsUnderWater) {
    UsePlayers(1);
    Instance volume;
    FakePlayer& p = fakes[0];
    // The level inside the volume is 40 + 2 = 42.
    p.waterSurface = 40.0f;
    p.wave = 2.0f;
    struct Case {
        const char* what;
        bool inVolume;
        float cameraZ;
        bool under;
        float height;
    };
    // A camera at 42 is 0 above the level and counts as under water; at 42.5 it is 0.5 above and
    // does not. Outside a volume the wave is left out, so the height is 10 - 40 = -30, and being
    // below the surface is not enough to be under water.
    const Case cases[] = {
        {"exactly at the level (surface + wave)", true, 42.0f, true, 0.0f},
        {"just above", true, 42.5f, false, 0.5f},
        {"below, but in no volume", false, 10.0f, false, -30.0f},
    };
    for (const Case& c : cases) {
        p.waterVolume = c.inVolume ? &volume : nullptr;
        p.camera = qel::Matrix4{};
        p.camera.m[3][2] = c.cameraZ;
        // Both outputs start with a value the case does not expect, so a check passes only if the
        // call wrote them.
        float height = -1.0f;
        bool has = !c.inVolume;
        EXPECT_EQ(ViewWaterState(&height, nullptr, &has, AsPlayer(&p)), c.under) << c.what;
        EXPECT_FLOAT_EQ(height, c.height) << c.what;
        EXPECT_EQ(has, c.inVolume) << c.what;
    }
    // Each output may be null when the caller does not want it.
    EXPECT_FALSE(ViewWaterState(nullptr, nullptr, nullptr, nullptr)) << "no player";
    // This query goes by the flag of the player's camera manager, which the hook hands out, and
    // not by comparing heights.
    p.underWater = true;
    EXPECT_TRUE(IsPlayerViewUnderWater(AsPlayer(&p)));
    EXPECT_FALSE(IsPlayerViewUnderWater(nullptr));
    Instance plain;
    EXPECT_FALSE(IsViewUnderWater(&plain)) << "not a player's instance";
}

TEST(AspectCorrection, RoundsTheStoredRatioAsFloats) {
    // The factory has to be in place before the manager is acquired, so that the manager gets the
    // null system and no real display is needed.
    qel::SetGfxSystemFactory([]() -> std::unique_ptr<qel::gfx::IGfxSystem> {
        return std::make_unique<qel::gfx::NullGfxSystem>(std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
    });
    qel::PCDeviceManager* dm = qel::AcquireDeviceManager();
    ASSERT_NE(dm, nullptr);
    const int32_t saved = dm->CurrentSettings().aspectRatio;
    struct Case {
        int32_t setting;
        float expected;
    };
    // The setting is the ratio times 10000, and the answer is 4/3 divided by it: 1.33333 / 1.7778
    // = 0.74999. A stored 13333 falls a little short of 4/3, so the answer comes out just above 1.
    for (const Case& c : {Case{17778, 0.74999064f}, Case{13333, 1.000025f}}) {
        dm->CurrentSettings().aspectRatio = c.setting;
        EXPECT_FLOAT_EQ(GetAspectCorrection(), c.expected) << c.setting;
    }
    // The particle draw's horizontal scale: 10000 over the same setting, a
    // square on screen whatever the display; 1 for a ratio that is none.
    struct Scale {
        int32_t setting;
        float expected;
    };
    // 10000 / 17778 = 0.56249. The settings 0 and -5 are no ratio and give 1, which also keeps 0
    // out of the division.
    for (const Scale& c : {Scale{17778, 0.56249297f}, Scale{13333, 0.75001875f}, Scale{10000, 1.0f}, Scale{0, 1.0f},
                           Scale{-5, 1.0f}}) {
        dm->CurrentSettings().aspectRatio = c.setting;
        EXPECT_FLOAT_EQ(PLAYER_GetInverseFrameTime(), c.expected) << c.setting;
    }
    // Put back while dm still points to a manager; the loop below releases references until none
    // is left.
    dm->CurrentSettings().aspectRatio = saved;
    while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
    // Taken out after the manager has gone, so a later test has to install a factory of its own.
    qel::SetGfxSystemFactory(nullptr);
}

}  // namespace

namespace {

TEST(InstanceNearFade, FadesInBetween480And1024Units) {
    struct Case {
        float distance;
        qel::InstanceFade in;
        int32_t fade;
        uint8_t mode;
    };
    // The fade runs from 0 to 4096, where 4096 is fully gone, over the 544 units between 480 and
    // 1024. At 480 it is 544 x 4096 / 544 = 4096. Inside the range the mode becomes 0; nearer than
    // 480 and from 1024 on the instance's own mode stays. An own fade of 5000 is cut to 4096.
    const Case cases[] = {
        {700.0f, {0, 0x85}, 2439, 0},        // (1024 - 700) x 4096 / 544; the mode is dropped
        {479.0f, {0, 0x85}, 4096, 0x85},     // too near: gone
        {480.0f, {0, 3}, 4096, 0},           // the start of the fade
        {1024.0f, {1000, 3}, 1000, 3},       // beyond: the instance's own fade stays
        {2000.0f, {5000, 3}, 4096, 3},       // clamped
    };
    for (const Case& c : cases) {
        // NearFade takes the squared distance. The squares of these whole numbers fit a float
        // exactly, so 479, 480 and 1024 fall on the intended side of each limit.
        const qel::InstanceFade out = qel::NearFade(c.in, c.distance * c.distance);
        EXPECT_EQ(out.fade, c.fade) << c.distance;
        EXPECT_EQ(out.mode, c.mode) << c.distance;
    }
}

// A level grows the frame's lists far past what the front end needs; leaving
// play cuts each back to its entries and its own reserve, never below what
// it holds.
TEST(RenderFrameArrays, ShrinkingKeepsTheEntriesAndReservesEachListsFrontEndSize) {
    // References to the live global lists, not copies: ShrinkFrameArrays works on the same vectors
    // that the test fills.
    std::vector<FXInstance*>& effects = GetParticleSystem().frameEmitters;
    std::vector<const qel::WaterSurfaceListEntry*>& water = qel::WATER_ShownSurfaces();
    std::vector<qel::MonitorDrawable*>& monitors = qel::MONITOR_DrawnList();
    struct Case {
        size_t grown, kept;
        size_t capacity[3];
    };
    // The capacity left is the larger of what is kept and the list's own reserve (256, 128 and
    // 32). With 300 entries kept, each list stays at 300.
    const Case cases[] = {
        {1000, 3, {256, 128, 32}},     // a busy level, three entries left in each
        {1000, 0, {256, 128, 32}},
        {1000, 300, {300, 300, 300}},  // more entries than a reserve: none dropped
    };
    for (const Case& c : cases) {
        // The entries are null because only sizes and capacities are looked at here.
        effects.assign(c.grown, nullptr);
        water.assign(c.grown, nullptr);
        monitors.assign(c.grown, nullptr);
        // Making a vector smaller with resize leaves its capacity alone, so the lists still hold
        // room for 1000 when the shrink is called.
        effects.resize(c.kept);
        water.resize(c.kept);
        monitors.resize(c.kept);
        qelRenderLayer::GetInstance()->ShrinkFrameArrays();
        EXPECT_EQ(effects.size(), c.kept);
        EXPECT_EQ(water.size(), c.kept);
        EXPECT_EQ(monitors.size(), c.kept);
        EXPECT_EQ(effects.capacity(), c.capacity[0]) << c.kept;
        EXPECT_EQ(water.capacity(), c.capacity[1]) << c.kept;
        EXPECT_EQ(monitors.capacity(), c.capacity[2]) << c.kept;
    }
    // The lists outlive the test, and a later frame would find null entries in them.
    effects.clear();
    water.clear();
    monitors.clear();
}

}  // namespace
