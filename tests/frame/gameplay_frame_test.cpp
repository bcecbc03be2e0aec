// The gameplay frame's fixed order and the conditions that skip its steps,
// recorded through a services form that runs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "frame/gameplay_frame.h"
#include "frame/navigation_codes.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/stream_unit.h"
#include "input/input_mode.h"
#include "ai/enemy_phases.h"
#include "frame/enemy_phase_recorder.h"
#include "instance/model/instance_pose.h"
#include "core/containers/vector_map.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/model/cloth.h"
#include "render/layer/overlay_state.h"
#include "sound/cinematic.h"
#include "sound/cinematic_handler.h"
#include "sound/cinematic_text.h"
#include "data/stream/stream_state.h"

namespace {

// Nothing is executed here: each step the frame asks for becomes one string in calls, so a test
// sees which steps ran, in what order and with what argument. The public fields are the answers
// the frame gets to its queries, and a test sets them before it runs the frame.
class Recorder : public GameplayFrameServices {
public:
    std::vector<std::string> calls;
    Instance* player = nullptr;
    int32_t cameraCode = -1;
    bool deathResetAllowed = true;
    bool canRestart = true;

    // An argument of 0 is left out of the name, so enemy phase 0 is recorded as "EnemyPhase" and
    // phase 1 as "EnemyPhase:1". A step given 0 and a step without an argument therefore look the
    // same.
    void Run(FrameStep step, int32_t arg, GameTracker&) override {
        std::string name = FrameStepName(step);
        if (arg != 0) name += ":" + std::to_string(arg);
        calls.push_back(name);
    }
    // With player left null, the frame runs without a player instance, which is the state of most
    // tests here.
    Instance* PlayerInstance(int32_t index) override { return index == 0 ? player : nullptr; }
    int32_t PlayerCount() override { return 1; }
    int32_t PlayerCameraStateCode(int32_t) override { return cameraCode; }
    bool IsDeathResetAllowed() override { return deathResetAllowed; }
    bool CanRestartFromCheckpoint(GameTracker&) override { return canRestart; }

    // Compares the whole string, argument included: Has("UpdatePlayerCamera") is false when only
    // "UpdatePlayerCamera:1" was recorded.
    bool Has(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
    // Matches a step whatever its argument, because rfind with position 0 can only match at the
    // start of the string. Use it to show that no variant of a step ran. It would also match a
    // longer step name that begins with the same text.
    bool HasPrefix(const std::string& prefix) const {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};

class GameplayFrame : public ::testing::Test {
protected:
    // The unit table is global, so it is emptied first; a slot left loaded by another test would
    // add its own passes to the recorded order. The 33 ms set here is the amount the clock checks
    // expect one frame to add.
    void SetUp() override {
        STREAM_ResetUnitTable();
        gt = GameTracker{};
        gt.currentUnitId = 1;
        gt.frameMilliseconds = 33;
        SetGameplayFrameServices(&recorder);
    }
    // The recorder dies with the fixture, so the global services pointer must be dropped here, and
    // later tests outside the fixture rely on the default services. The level state hold lives
    // outside gt and would otherwise leak into the next test.
    void TearDown() override {
        SetGameplayFrameServices(nullptr);
        GAMELOOP_SetLevelStateHold(false);
    }
    GameTracker gt{};
    Recorder recorder;
};

// The whole list is compared, so an added, missing or moved step fails the test. There is no
// player, loaded unit or cinematic, so the steps those bring in are absent. DestroyKilled is
// expected twice, once before the physics steps and once right after the process pass and enemy
// phase 3.
TEST_F(GameplayFrame, NormalPlayRunsEveryStepInItsOrder) {
    Gameloop::Process(&gt);
    const std::vector<std::string> expected = {
        "CheckPause", "UpdateInputMode", "IntroducePendingInstances", "CineUpdateStreams", "SignalHitAging",
        "EnemyPhase", "EnemyPhase:1", "ClothSchedule", "UpdateInstanceAnimations", "SecondaryInstancePass",
        "DestroyKilled", "DistanceCulling", "EffectClocks", "WaterClock", "ActiveMatrixUpdate", "HeldItemPlacement",
        "EnemyPhase:2", "UpdatePhysicsWorld", "BodyPairTracking", "SyncFromPhysics", "SecondaryPhysicsSync",
        "MarkupInstanceUpdate", "PathFindingUpdate", "InstanceProcessPass", "EnemyPhase:3", "DestroyKilled",
        "ClothUpdateActive", "StreamSignalCrossing", "InstanceDynamicLights", "AnimationOutputPass",
        "ParticleUpdate:1", "MenuUpdateNavigationInput", "ClothWait", "ClothPoseCopy", "RenderLayerResume",
    };
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(gt.interpolationClockMs, 33u);
}

TEST_F(GameplayFrame, TheGameStepWrapsTheFrameAndCountsIt) {
    Gameloop::GameStep(&gt);
    // Must stop the test on failure: the two head entries and the three tail entries are read
    // below, and a shorter list would be indexed out of range.
    ASSERT_GE(recorder.calls.size(), 5u);
    EXPECT_EQ(recorder.calls[0], "UpdateAllControllers");
    EXPECT_EQ(recorder.calls[1], "ResetStepOverlays");
    const std::vector<std::string> tail(recorder.calls.end() - 3, recorder.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ServiceFileSystem", "RenderFrame", "FrameTimerUpdate"}));
    EXPECT_EQ(gt.gameplayFrameCounter, 1);
}

TEST_F(GameplayFrame, PausedModesRunOnlyTheMenuInputAndTheTail) {
    for (uint8_t mode : {kGameModePausedMenu, kGameModeTimeStopped}) {
        recorder.calls.clear();
        gt.gameMode = mode;
        // gt is shared by both rounds, so the clock goes back to 0 to measure one frame of this
        // mode alone.
        gt.interpolationClockMs = 0;
        Gameloop::Process(&gt);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"CheckPause", "MenuUpdateNavigationInput"})) << int(mode);
        // The two modes record the same steps and differ only in the clock: the paused menu leaves
        // it at 0, while stopped time still adds the 33 ms.
        EXPECT_EQ(gt.interpolationClockMs, mode == kGameModePausedMenu ? 0u : 33u) << int(mode);
    }
}

TEST_F(GameplayFrame, AHeldFrameDoesNothingButAskForMode3) {
    gt.stateFlags = kStateFlagFrameHold;
    Gameloop::Process(&gt);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(gt.levelRequestMode, 3);
    // The first hold and its request are cleared so that the second half shows the global hold
    // working alone.
    gt.stateFlags = 0;
    gt.levelRequestMode = 0;
    GAMELOOP_SetLevelStateHold(true);
    Gameloop::Process(&gt);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(gt.levelRequestMode, 3);
}

TEST_F(GameplayFrame, TheFreezeStopsTheClockEnemiesCullingAndParticlesButNotPhysics) {
    gt.levelFlags = kLevelFlagFrameFreeze;
    Gameloop::Process(&gt);
    EXPECT_EQ(gt.interpolationClockMs, 0u);
    // Checked by prefix because the enemy step carries arguments: an exact match on "EnemyPhase"
    // would miss phases 1 to 3.
    for (const char* skipped : {"EnemyPhase", "DistanceCulling", "InstanceProcessPass", "CineUpdateStreams"})
        EXPECT_FALSE(recorder.HasPrefix(skipped)) << skipped;
    EXPECT_FALSE(recorder.HasPrefix("ParticleUpdate"));
    for (const char* kept : {"UpdateInstanceAnimations", "UpdatePhysicsWorld", "MarkupInstanceUpdate",
                             "PathFindingUpdate", "AnimationOutputPass"})
        EXPECT_TRUE(recorder.Has(kept)) << kept;
}

TEST_F(GameplayFrame, TheCinematicFrameRunsInsteadWithoutPauseInputOrEnemies) {
    gt.featureFlagsA = kFeatureFlagCinematicFrame;
    Gameloop::GameStep(&gt);
    for (const char* skipped : {"CheckPause", "UpdateInputMode", "EnemyPhase", "EffectClocks", "MarkupInstanceUpdate",
                                "MenuUpdateNavigationInput"})
        EXPECT_FALSE(recorder.HasPrefix(skipped)) << skipped;
    // The exact match matters: without an argument this is the camera update with 0, not the
    // "UpdatePlayerCamera:1" of normal play.
    EXPECT_TRUE(recorder.Has("UpdatePlayerCamera"));
    EXPECT_TRUE(recorder.Has("ParticleUpdate"));   // around no player
}

TEST_F(GameplayFrame, Player0EnteringAnotherUnitSwitchesUnlessTheCinematicCameraHoldsIt) {
    Instance player;
    // Differs from the current unit 1 set in SetUp, and that difference is what triggers the
    // switch.
    player.streamUnitID = 5;
    recorder.player = &player;
    Gameloop::Process(&gt);
    EXPECT_TRUE(recorder.Has("NotifyUnitChanged:5"));
    EXPECT_TRUE(recorder.Has("LevelLoadAndInit:5"));
    EXPECT_TRUE(recorder.Has("ApplyLevelSettings:5"));
    EXPECT_TRUE(recorder.Has("EnvironmentBlendReset"));
    EXPECT_EQ(gt.currentUnitId, 5);

    recorder.calls.clear();
    gt.currentUnitId = 1;
    // Any non-null address marks a cinematic as running. As this is only an int, the frame must
    // not read through the pointer on this path.
    int cinematic = 0;
    gt.currentCinematic = &cinematic;
    // With a cinematic running, camera code 11 keeps the current unit at 1 although the player
    // still stands in unit 5. Code 6 below, with nothing else changed, lets the switch to 5
    // happen.
    recorder.cameraCode = 11;
    Gameloop::Process(&gt);
    EXPECT_FALSE(recorder.HasPrefix("NotifyUnitChanged"));
    EXPECT_EQ(gt.currentUnitId, 1);
    recorder.cameraCode = 6;
    Gameloop::Process(&gt);
    EXPECT_EQ(gt.currentUnitId, 5);
}

// The pending flag outlives the frame only when the unit forbids the reset. A refusal also clears
// it, but runs no reset and leaves request mode 6 behind instead.
TEST_F(GameplayFrame, APendingDeathResetRunsWaitsOrIsRefused) {
    struct Case {
        bool allowed, canRestart;
        bool flagKept, resetRuns;
        uint8_t requestMode;
    } cases[] = {
        {true, true, false, true, 0},
        {false, true, true, false, 0},   // the unit forbids it: stays pending
        {true, false, false, false, 6},  // no checkpoint unit: refused
    };
    for (const Case& c : cases) {
        recorder.calls.clear();
        recorder.deathResetAllowed = c.allowed;
        recorder.canRestart = c.canRestart;
        // Set again for each case, since the frame may have cleared the flag or written a request
        // mode in the case before.
        gt.levelFlags = kLevelFlagDeathReset;
        gt.levelRequestMode = 0;
        Gameloop::Process(&gt);
        EXPECT_EQ((gt.levelFlags & kLevelFlagDeathReset) != 0, c.flagKept);
        EXPECT_EQ(recorder.Has("PlayerDeathReset"), c.resetRuns);
        EXPECT_EQ(gt.levelRequestMode, c.requestMode);
    }
}

TEST_F(GameplayFrame, LoadedSlotsGetTheirPassesAndLoseTheirFrameBits) {
    // Slot 3 holds unit 1, so the ":3" expected below shows that the passes receive the slot index
    // and not the unit id.
    StreamUnit* unit = STREAM_GetUnitSlot(3);
    unit->loadState = kStreamUnitLoaded;
    unit->unitId = 1;
    unit->flags = kStreamUnitFrameBits | kStreamUnitIntrosRegistered;
    STREAM_GetUnitSlot(4)->loadState = kStreamUnitLoading;
    Gameloop::Process(&gt);
    EXPECT_TRUE(recorder.Has("IntroduceUnitInstances:3"));
    EXPECT_TRUE(recorder.Has("MovingTerrainUpdate:3"));
    EXPECT_TRUE(recorder.Has("SoundTriggerUpdate:3"));
    EXPECT_FALSE(recorder.Has("MovingTerrainUpdate:4"));
    // Only the per-frame bits are cleared; the bit for registered intros has to survive into later
    // frames.
    EXPECT_EQ(unit->flags, kStreamUnitIntrosRegistered);
    // Tests outside this fixture use the same global table and do not go through its SetUp.
    STREAM_ResetUnitTable();
}

TEST(NavigationCodes, AtMostFourCodesInTheirOrder) {
    NavigationInput input;
    // Five buttons are down, but 12 yields to 14, so exactly four codes remain: 1, 4, 5, 10. That
    // fills the list, and the later push of 99 is dropped without replacing an entry.
    input.pressed[14] = true;   // 1
    input.pressed[6] = true;    // 4
    input.pressed[7] = true;    // 5
    input.pressed[19] = true;   // 10
    input.pressed[12] = true;   // loses to 14
    MENU_ReadNavigationCodesFrom(input);
    ASSERT_EQ(MENU_GetNavigationCodeCount(), 4);
    const int32_t* codes = MENU_GetNavigationCodes();
    EXPECT_EQ((std::vector<int32_t>(codes, codes + 4)), (std::vector<int32_t>{1, 4, 5, 10}));
    MENU_PushNavigationCode(99);
    EXPECT_EQ(MENU_GetNavigationCodeCount(), 4);

    // A new read replaces the full list from before: the two deflections give 6 and then 5 at the
    // front, where 1 and 4 stood.
    NavigationInput sticks;
    sticks.axis[1] = 0.6f;
    sticks.axis[0] = -0.6f;
    MENU_ReadNavigationCodesFrom(sticks);
    EXPECT_EQ((std::vector<int32_t>(MENU_GetNavigationCodes(), MENU_GetNavigationCodes() + 2)),
              (std::vector<int32_t>{6, 5}));
}

TEST(InputMode, PadActivityTakesThePadModeAndKeyboardTakesItBack) {
    // A reference to the shared flags, so each update below shows through f without fetching it
    // again.
    InputModeFlags& f = INPUT_GetModeFlags();
    f = InputModeFlags{};
    f.cursorEnabled = 1;
    f.cursorSeen = 0;
    INPUT_GetPointerDevice() = PointerDeviceState{true, 1, 0};
    INPUT_UpdateInputModeFrom(InputActivity{});
    EXPECT_EQ(f.gamepadMode, 0);
    EXPECT_EQ(f.constantWord, 1);
    // Pad activity switches the mode on and leaves cursorSeen at 0; the keyboard activity that
    // follows switches it off and sets cursorSeen.
    INPUT_UpdateInputModeFrom(InputActivity{false, true, false});
    EXPECT_EQ(f.gamepadMode, 1);
    EXPECT_EQ(f.cursorSeen, 0);
    INPUT_UpdateInputModeFrom(InputActivity{true, false, false});
    EXPECT_EQ(f.gamepadMode, 0);
    EXPECT_EQ(f.cursorSeen, 1);
    // Both states are shared by the whole program, so they are put back to their defaults for
    // later tests.
    INPUT_GetPointerDevice() = PointerDeviceState{};
    f = InputModeFlags{};
}

TEST(DeathResetTable, TheFirstEntryForTheUnitDecidesAndAShortTableIsRefused) {
    // Unit 7 is listed twice with opposite answers. The first entry refuses, so the refusal below
    // shows that the search stops there; unit 9 is not listed and is therefore allowed.
    const DeathResetEntry table[] = {{7, 0, 0}, {8, 1, 0}, {7, 1, 0}};
    ASSERT_TRUE(STREAM_SetDeathResetTable(table, 3, sizeof table));
    gGT.currentUnitId = 7;
    EXPECT_FALSE(STREAM_IsDeathResetAllowed());
    gGT.currentUnitId = 9;
    EXPECT_TRUE(STREAM_IsDeathResetAllowed());
    // A count the bank data cannot hold installs nothing.
    EXPECT_FALSE(STREAM_SetDeathResetTable(table, 4, sizeof table));
    gGT.currentUnitId = 7;
    EXPECT_FALSE(STREAM_IsDeathResetAllowed());   // the earlier table stays
    // Installing an empty table removes the restriction: unit 7, refused a moment ago, is now
    // allowed.
    STREAM_SetDeathResetTable(nullptr, 0, 0);
    EXPECT_TRUE(STREAM_IsDeathResetAllowed());
    gGT.currentUnitId = 0;
}

// A death reset restarts in the unit the level state names as its checkpoint
// unit, or in the start level while it names none; it is refused when that
// unit is not in use or the clock is not ready.
TEST(DeathResetTable, TheRestartUnitIsTheLevelStatesCheckpointUnitElseTheStartLevel) {
    // The checkpoint name is written into a live profile below, so the save buffers must exist
    // before the loop asks for one.
    CreateSaveBuffers();
    StreamUnit* slot = STREAM_GetUnitSlot(0);
    *slot = StreamUnit{};
    slot->unitId = 4;
    slot->loadState = kStreamUnitLoaded;
    std::snprintf(slot->name, sizeof slot->name, "%s", "obn_cave");
    struct Case {
        uint8_t clockReady;
        const char* checkpointUnit;
        const char* startLevel;
        bool allowed;
    };
    // The slot is named "obn_cave", so the first row shows that case is ignored. In the third, the
    // checkpoint "obn_hall" is in no slot and the matching start level does not step in for it.
    // The last row has a matching unit and fails on the clock alone.
    const Case cases[] = {
        {1, "OBN_Cave", "", true},       {1, "", "obn_cave", true},  {1, "obn_hall", "obn_cave", false},
        {1, "", "", false},              {0, "obn_cave", "", false},
    };
    for (const Case& c : cases) {
        uint8_t* live = SAVE_GetFirstLiveProfile();
        ASSERT_NE(live, nullptr);
        // The whole field is zeroed first because the copy below brings no terminator, and because
        // an empty name copies nothing and would leave the previous case's name in place.
        std::memset(live + profile::kContinueUnitName.offset, 0, profile::kContinueUnitName.size);
        std::memcpy(live + profile::kContinueUnitName.offset, c.checkpointUnit, std::strlen(c.checkpointUnit));
        STREAM_SetStartLevelName(c.startLevel);
        GameTracker tracker{};
        tracker.clockReady = c.clockReady;
        EXPECT_EQ(STREAM_CanRestartFromCheckpoint(&tracker), c.allowed) << c.checkpointUnit << "|" << c.startLevel;
    }
    STREAM_SetStartLevelName("");
    *slot = StreamUnit{};
    DestroySaveBuffers();
}

// Every active instance gets its cloth update each frame (the first one sets
// the cloth up), except while the gameplay is frozen.
TEST(GameloopProcess, ClothOfEveryActiveInstanceUpdatesUnlessFrozen) {
    Instance owners[2];
    qel::VectorMap<void*> components[2];
    Cloth cloths[2];
    for (int32_t i = 0; i < 2; ++i) {
        owners[i].serial = 1;
        owners[i].matrixFlags = kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered;
        cloths[i].owner = &owners[i];
        cloths[i].lod = 0;
        // The cloth is found through its owner's component map, so owner, map and cloth all have
        // to be linked before the frame runs.
        components[i].Insert(kComponentCloth, &cloths[i]);
        owners[i].components = &components[i];
    }
    const uint32_t savedFlags = gGT.levelFlags;
    gGT.frameTime = 1.0f;

    // The frozen frame comes first, while the cloths are still not set up, so initialised staying
    // 0 shows that no update reached them.
    gGT.levelFlags = kLevelFlagFrameFreeze;
    INSTANCE_AddActive(&owners[0]);
    INSTANCE_AddActive(&owners[1]);
    ClearAnimPoseCallCounts();
    Gameloop::Process(&gGT);
    EXPECT_EQ(GetAnimPoseCallCounts().clothPin, 0);
    EXPECT_EQ(cloths[0].initialised, 0);

    gGT.levelFlags = 0;
    Gameloop::Process(&gGT);
    // One pin for each of the two cloths. The counts were cleared before the frozen frame, which
    // added none.
    EXPECT_EQ(GetAnimPoseCallCounts().clothPin, 2);
    EXPECT_EQ(cloths[0].initialised, 1);
    EXPECT_EQ(cloths[1].initialised, 1);

    // The owners are locals, so they must leave the global active list before this function
    // returns.
    INSTANCE_RemoveActive(&owners[0]);
    INSTANCE_RemoveActive(&owners[1]);
    gGT.levelFlags = savedFlags;
}

// A global because the process handler is a plain function and cannot carry a counter of its own.
int g_processed = 0;
void CountProcess(Instance*) { ++g_processed; }

// The running game's frame (default services) reaches the enemy steps and the
// process pass: each phase once in order, every live instance processed once;
// the freeze stops both and the cinematic frame flag stops only the enemies.
TEST(GameloopProcess, TheDefaultFrameRunsTheEnemyPhasesAndTheProcessPass) {
    // Starts from an empty pool so that a and b are the only live instances and the expected count
    // of 2 is exact.
    INSTANCE_InitPool();
    Instance* a = INSTANCE_Alloc();
    Instance* b = INSTANCE_Alloc();
    a->processHandler = &CountProcess;
    b->processHandler = &CountProcess;
    // The loop overwrites the whole global tracker for each case, so all of it is kept and put
    // back at the end.
    const GameTracker saved = gGT;
    struct Case {
        uint32_t levelFlags;
        uint32_t featureFlags;
        std::vector<int32_t> phases;
        int processed;
    };
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3}, 2},
        {kLevelFlagFrameFreeze, 0, {}, 0},
        {0, kFeatureFlagCinematicFrame, {}, 2},
    };
    for (const Case& c : cases) {
        gGT = GameTracker{};
        gGT.frameTime = 1.0f;
        gGT.frameTime4096 = 4096.0f;
        gGT.levelFlags = c.levelFlags;
        gGT.featureFlagsA = c.featureFlags;
        // Made anew for each case, so phases holds only what this one frame ran.
        EnemyPhaseRecorder recorder(a);
        g_processed = 0;
        Gameloop::Process(&gGT);
        EXPECT_EQ(recorder.phases, c.phases) << c.levelFlags << "/" << c.featureFlags;
        EXPECT_EQ(g_processed, c.processed) << c.levelFlags << "/" << c.featureFlags;
    }
    gGT = saved;
    INSTANCE_InitPool();
}

}  // namespace

TEST(GameplayFrameSteps, EachStepBeginsWithFreshOverlayDepthAndEmptyScreenText) {
    GameTracker gt{};
    // Taking a depth returns the current value and then lowers it by one, so after 1024 and 1023
    // the next would be 1022. The step below has to bring it back to 1024.
    RENDER_ResetOverlayDepth();
    EXPECT_EQ(RENDER_TakeOverlayDepth(), 1024.0f);
    EXPECT_EQ(RENDER_TakeOverlayDepth(), 1023.0f);   // a later quad lies in front
    // Fills a slot first, so that the checks for hidden and empty text show the step clearing
    // something.
    CINE_SetTextSlot(1, "line", 2.0f);
    // This test is outside the fixture, so the step runs through the default services and really
    // takes effect.
    GetGameplayFrameServices().Run(FrameStep::ResetStepOverlays, 0, gt);
    EXPECT_EQ(RENDER_GetOverlayDepth(), 1024.0f);
    EXPECT_EQ(CINE_GetTextSlots().shown[1], 0);
    EXPECT_STREQ(CINE_GetTextSlots().text[1], "");
}

// The two camera updates differ only in the argument, 1 for normal play and 0 for the cinematic
// frame, so the checks need the exact match of Has. The calls are cleared in between to keep the
// first frame's entry out of the second check.
TEST_F(GameplayFrame, ACinematicInNormalPlayUpdatesPlayer0sCameraTheCinematicFrameTheGlobalOne) {
    qel::CinematicHandlerImpl cinematic;
    gt.currentCinematic = &cinematic;
    Gameloop::Process(&gt);
    EXPECT_TRUE(recorder.Has("UpdatePlayerCamera:1"));
    recorder.calls.clear();
    gt.featureFlagsA = kFeatureFlagCinematicFrame;
    Gameloop::GameStep(&gt);
    EXPECT_TRUE(recorder.Has("UpdatePlayerCamera"));
    EXPECT_FALSE(recorder.Has("UpdatePlayerCamera:1"));
}
