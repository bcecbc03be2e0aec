/*
 * Runs the main loop and its pieces (frame update, collector step, background tick, waiting frame,
 * shutdown, movie and task queues) and checks which services they call and in what order. The
 * fixture installs a recorder with SetFrameServices, so code under test writes its calls and float
 * arguments into two lists instead of reaching the real systems. A test sets the recorder's
 * answers and the shell's global flags first, runs one entry point, then compares the lists. Those
 * flags and the task queue outlive a test, which is why the fixture resets them on both sides.
 */
#include <gtest/gtest.h>

#include "core/memory/stream_heaps.h"

#include <algorithm>
#include <cmath>

#include "app/shell/main_loop.h"
#include "core/shell/shell_services.h"
#include "recording_frame_services.h"
#include "frame/game_flow.h"
#include "ui/front_end_screens.h"

namespace {

using Calls = std::vector<std::string>;

class MainLoopTest : public ::testing::Test {
protected:
    // These settings are global, so a value left by an earlier test would change which calls are
    // recorded here. A pending movie and a full-collection request have no reset in this list; the
    // tests that raise one also run the step that uses it up.
    void SetUp() override {
        SetFrameServices(&services);
        SetScriptsRunning(false);
        SetMainMenuFlag(false);
        SetQuitRequest(false);
        // Zero leaves the loop without a pass limit, so a test that calls MainLoop must arrange
        // another way out, such as a quit request or a pump that returns false.
        SetMainLoopPassLimit(0);
        SetDelayedNoticeCountdown(0.0f);
        AsyncTaskManager::Get().Clear();
    }
    void TearDown() override {
        // Detached first, because some tests install a recorder that is local to their body and
        // already destroyed when this runs.
        SetFrameServices(nullptr);
        SetQuitRequest(false);
        SetScriptsRunning(false);
        SetMainMenuFlag(false);
        AsyncTaskManager::Get().Clear();
    }

    Calls Without(const Calls& calls, const std::string& name) {
        Calls out;
        for (const auto& c : calls)
            if (c != name) out.push_back(c);
        return out;
    }

    // GoogleTest builds a new fixture for every test, so the lists start empty and the answers
    // start at their defaults.
    RecordingFrameServices services;
};

// The full call list of one frame update with scripts running and game mode 0.
// UpdateUserDataRequest stands in it five times because the comparison also counts repeats. A
// service added to, removed from or moved within the frame must be changed here too.
const Calls kFrameUpdateOrder = {
    "MultiplexStreamUpdateAll", "FeedCinematicStream", "SoundUpdate", "UpdateWidgets", "MenuStateManagerUpdate",
    "LeaderboardsPoll", "LeaderboardsProcessResults", "LeaderboardsSend", "PopupQueueUpdate",
    "DispatchPlayerSensorEvents", "DispatchInputActionEvents", "DumpQueuedUnits", "UpdateSensorNotifications",
    "ScriptManagerUpdate", "GcBeginIncremental", "GcVisit", "UpdateUserDataRequest", "UpdateUserDataRequest",
    "UpdateUserDataRequest", "UpdateUserDataRequest", "UpdateUserDataRequest", "RunStepProgram",
    "AsyncTaskManagerUpdate", "PumpFrameMessages"};

}  // namespace

TEST_F(MainLoopTest, FrameUpdateAdvancesEveryServiceInItsOrderWithTheStepInSeconds) {
    SetScriptsRunning(true);
    // The step (2) and the frame time (3) differ on purpose: with equal values a service that was
    // given the wrong one would still pass.
    services.frameTime = 3.0f;
    EXPECT_TRUE(FrameUpdate(2.0f));
    EXPECT_EQ(services.calls, kFrameUpdateOrder);
    const float seconds = static_cast<float>(2.0f * kFrameSeconds);
    // Multiplexed streams, sound and popups take the step; scripts take the frame time.
    ASSERT_GE(services.args.size(), 5u);
    // The argument list has one entry per recorded float, not per call: streams, sound, popups,
    // scripts, the collector's count, the pump. Hence index 3 is the scripts' value and the last
    // entry is the pump's.
    EXPECT_FLOAT_EQ(services.args[0], seconds);
    EXPECT_FLOAT_EQ(services.args[1], seconds);
    EXPECT_FLOAT_EQ(services.args[2], seconds);
    EXPECT_FLOAT_EQ(services.args[3], static_cast<float>(3.0f * kFrameSeconds));
    EXPECT_FLOAT_EQ(services.args.back(), seconds);
}

TEST_F(MainLoopTest, FrameUpdateSkipsSensorsOutsideModeZeroAndScriptsWhileNotRunning) {
    // Any mode but 0 would serve. The player sensor events depend on the mode, while the sensor
    // notifications still go out.
    services.gameMode = 6;
    FrameUpdate(1.0f);
    EXPECT_EQ(services.Count("DispatchPlayerSensorEvents"), 0u);
    EXPECT_EQ(services.Count("UpdateSensorNotifications"), 1u);
    // Scripts do not advance, but the collector still takes its step.
    EXPECT_EQ(services.Count("ScriptManagerUpdate"), 0u);
    EXPECT_EQ(services.Count("GcVisit"), 1u);
}

TEST_F(MainLoopTest, FrameUpdateReturnsThePumpsResult) {
    // Makes the very first pump call return false. The result must reach both the caller and the
    // running flag that GAMELOOP_IsRunning reports.
    services.pumpFalseAfter = 0;
    EXPECT_FALSE(FrameUpdate(1.0f));
    EXPECT_FALSE(GAMELOOP_IsRunning());
}

TEST_F(MainLoopTest, CollectorBudgetIsAFifthOfTheLiveObjectsAndAtLeastFifty) {
    // The cases sit on both sides of the two edges. 250 / 5 = 50 is where the fifth meets the
    // minimum, 254 still truncates to 50, 255 gives 51, and 1004 truncates to 200. With no live
    // objects the minimum still applies.
    const struct {
        int32_t live, budget;
    } cases[] = {{0, 50}, {249, 50}, {250, 50}, {254, 50}, {255, 51}, {1000, 200}, {1004, 200}};
    for (const auto& c : cases) EXPECT_EQ(GarbageCollectionBudget(c.live), c.budget) << c.live;

    services.liveObjects = 1000;
    GarbageCollectionStep();
    // The visit count is the one number a collector step records, so a single entry also shows
    // that there was one visit.
    ASSERT_EQ(services.args.size(), 1u);
    EXPECT_EQ(services.args[0], 200.0f);
}

// The full collection replaces the incremental work of its step instead of preceding it, and the
// second step is back to begin and visit.
TEST_F(MainLoopTest, FullCollectionRequestIsConsumedByOneStep) {
    RequestFullCollection();
    GarbageCollectionStep();
    GarbageCollectionStep();
    EXPECT_EQ(services.calls, (Calls{"GcFullCollection", "GcBeginIncremental", "GcVisit"}));
}

TEST_F(MainLoopTest, DelayedNoticeFiresOnceItsCountdownRunsOut) {
    services.frameTime = 15.0f;  // half a second per frame
    // With half a second per frame, 0.8 falls to 0.3 and nothing fires. The next frame would take
    // it to -0.2, so the notice fires and the countdown is held at exactly 0, which also means
    // that none is pending; the third frame therefore stays silent.
    SetDelayedNoticeCountdown(0.8f);
    FrameUpdate(1.0f);
    EXPECT_EQ(services.Count("FireDelayedNotice"), 0u);
    FrameUpdate(1.0f);
    EXPECT_EQ(services.Count("FireDelayedNotice"), 1u);
    EXPECT_EQ(DelayedNoticeCountdown(), 0.0f);
    FrameUpdate(1.0f);
    EXPECT_EQ(services.Count("FireDelayedNotice"), 1u);
}

TEST_F(MainLoopTest, PassesRunInOrderAndACloseLetsThePassFinishBeforeShutdown) {
    // Dispatches are counted from 0, so the request is raised during the second pass. The first
    // pass stays undisturbed and can be compared with the expected head.
    services.quitOnDispatch = 1;
    EXPECT_EQ(MainLoop(), 0);
    const size_t firstPass = services.IndexOf("UserManagerUpdate");
    const Calls passHead = {"UserManagerUpdate", "PollPendingLevelLoad", "AsyncTaskManagerUpdate", "GameFlowDispatch",
                            "FileSystemProcess", "NetworkManagerUpdate", "MultiplexStreamUpdateAll"};
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_LT(firstPass + passHead.size(), services.calls.size());
    EXPECT_EQ(Calls(services.calls.begin() + static_cast<long>(firstPass),
                    services.calls.begin() + static_cast<long>(firstPass + passHead.size())),
              passHead);
    EXPECT_EQ(services.calls.front(), "InitGame");
    // Two passes: the close came in the second one's dispatch, whose frame update still ran.
    EXPECT_EQ(services.Count("GameFlowDispatch"), 2u);
    EXPECT_EQ(services.Count("PumpFrameMessages"), 2u);
    // In a pass the dispatch comes fourth, at firstPass + 3. Searching from firstPass + 4
    // therefore finds the second pass's dispatch, and the pump after it must come before the first
    // settings write of the shutdown.
    EXPECT_LT(services.IndexOf("PumpFrameMessages", services.IndexOf("GameFlowDispatch", firstPass + 4)),
              services.IndexOf("WriteUserSettings"));
    EXPECT_EQ(services.calls.back(), "FreeLocalizationTable");
}

TEST_F(MainLoopTest, LoopEndsWhenThePumpSeesQuitOrThePassLimitIsReached) {
    // Pump calls 0 and 1 return true and call 2 returns false. The dispatch comes before the pump
    // within a pass, so three dispatches are recorded.
    services.pumpFalseAfter = 2;
    MainLoop();
    EXPECT_EQ(services.Count("GameFlowDispatch"), 3u);

    // A second recorder keeps the counts of the two runs apart; the first one already holds a
    // complete run.
    RecordingFrameServices limited;
    SetFrameServices(&limited);
    SetMainLoopPassLimit(5);
    MainLoop();
    EXPECT_EQ(limited.Count("GameFlowDispatch"), 5u);
    EXPECT_EQ(limited.Count("PumpFrameMessages"), 5u);
    // One camera manager release shows that the pass limit also leads through the normal shutdown,
    // once.
    EXPECT_EQ(limited.Count("DeleteCameraManager"), 1u);
}

TEST_F(MainLoopTest, MainMenuFlagRequestsMenuStateZeroBeforeTheFirstPass) {
    SetMainMenuFlag(true);
    SetMainLoopPassLimit(1);
    MainLoop();
    // Entry 0 is InitGame, so the request comes straight after initialisation. The recorder
    // appends the state number to the name, which makes the trailing 0 part of the check.
    EXPECT_EQ(services.calls[1], "RequestMenuState0");
}

TEST_F(MainLoopTest, FailedInitialisationRunsOnlyTheShortCleanUp) {
    // No pass runs and none of the long shutdown list appears, yet the loop still returns 0, so
    // the return value does not tell a failed start from a normal end.
    services.initGame = false;
    EXPECT_EQ(MainLoop(), 0);
    EXPECT_EQ(services.calls, (Calls{"InitGame", "StopAllSounds", "ReleaseSoundStreams", "ClearCurrentScreen",
                                     "ReleaseVoiceSound", "SoundShutdown"}));
}

TEST_F(MainLoopTest, ShutdownReleasesEverythingInItsOrder) {
    // The recorder's file status is 0 here, so no FileSystemProcess shows up among the releases.
    // StopAllSounds and ReleaseSoundStreams are each expected twice, at different points.
    ShutdownGame();
    const Calls expected = {
        "StopAllSounds", "WriteUserSettings", "DestroyNamedObjectList", "LeaveLeaderboardsMenuState",
        "DestroyMenuScreenTable", "DestroyHudMenuScreen", "StopAllSounds", "ReleaseSoundStreams", "ClearCurrentScreen",
        "DumpAllLevels", "FreeUnitResources", "ReleaseTrackedObjects", "ReleaseGameFlowStates", "FreeMiscBlock",
        "ReleaseStreamGroupCallback", "DestroyErrorDisplayManager", "DestroyUnitDumpQueue", "ReleaseNetworkManager",
        "ReleaseLeaderboardsInterface", "ReleaseNavigationData", "ResetModalState", "DestroyRenderItems", "ResetEffects",
        "DestroyLevelPhysics", "DestroySaveBuffers", "ReleaseTextFonts", "ReleasePlayerManager", "DestroyScene",
        "DestroyNetworkBuffers", "ReleaseInstanceModel", "ReleaseScriptUnitManager", "ReleaseNavigationSystem",
        "ReleaseShaderLibrary", "InputSaveRemapSettings", "InputRelease", "ReleasePlayerScripts",
        "DestroyResourceFiles", "DestroyStreamHeaps", "ReleaseSoundStreams", "SoundShutdown", "ReleaseUiManagers",
        "ReleaseScriptSideSingleton", "ReleaseScriptInputManager", "FinishAllScriptThreads", "ReleaseGarbageCollector", "DeleteScriptManager",
        "DestroyIntroUnitLists", "DestroyEnemyNavList", "DestroyArrayHolder", "ReleaseHandleRecordTable",
        "DestroyLookupTables", "ReleaseUserManager", "DestroyDispatcherList", "ReleaseDispatcherManager", "DestroyFrameList",
        "ReleaseRenderLists", "DeactivateCameraControls", "DeleteCameraManager", "FreeLocalizationTable"};
    EXPECT_EQ(services.calls, expected);
}

// A game told to quit in the middle of a load: the reads its releases
// cancelled are handed their cancellations before the resource files go.
TEST_F(MainLoopTest, ShutdownLetsTheFileSystemEndTheReadsItsReleasesCancelled) {
    // The status reads 1 before the file system is processed and 0 after it, so a single round is
    // enough and the wait ends.
    services.fileStatusBefore = 1;
    services.fileStatusAfter = 0;
    ShutdownGame();
    const auto released = std::find(services.calls.begin(), services.calls.end(), "ReleaseTrackedObjects");
    ASSERT_NE(released, services.calls.end());
    // The round has to fall between these two releases, after the one that cancels reads and well
    // before DestroyResourceFiles.
    EXPECT_EQ(*(released + 1), "FileSystemProcess");
    EXPECT_EQ(*(released + 2), "ReleaseGameFlowStates");
}

// The waits of the level flows ask the shell whether the game still runs: a
// quit request (the window closed, the system told the game to end) ends
// them as the pump's quit message does.
TEST_F(MainLoopTest, AQuitRequestEndsTheWaitsOfTheLevelFlows) {
    InstallShellServices();
    // A completed frame update sets the running flag from the pump's result, so both queries begin
    // as true whatever an earlier test left.
    EXPECT_TRUE(FrameUpdate(1.0f));
    EXPECT_TRUE(GetShellServices().IsRunning());
    SetQuitRequest(true);
    EXPECT_FALSE(GetShellServices().IsRunning());
    // This flag still holds the last pump's answer. The shell's query combines it with the quit
    // request, which is why the two differ here.
    EXPECT_TRUE(GAMELOOP_IsRunning());
    SetQuitRequest(false);
    // The fixture does not undo InstallShellServices, so the test has to.
    SetShellServices(nullptr);
}

// Needs no fixture: it calls the base class's step directly, and the heap pointer itself shows the
// result.
TEST(ShutdownSteps, StreamHeapsStepReleasesTheHeaps) {
    // The shell's own step, not a recording of it.
    FrameServices real;
    ASSERT_TRUE(qel::CreateStreamHeaps());
    ASSERT_NE(qel::GetMultiplexStreamHeap(), nullptr);
    real.DestroyStreamHeaps();
    EXPECT_EQ(qel::GetMultiplexStreamHeap(), nullptr);
    real.DestroyStreamHeaps();  // a second release does nothing
    EXPECT_EQ(qel::GetMultiplexStreamHeap(), nullptr);
}

TEST_F(MainLoopTest, BackgroundTickSkipsScriptsWhileTheManagerIsLocked) {
    // Scripts are advanced here although SetUp turned the running flag off. Unlike FrameUpdate,
    // this tick goes by the manager's lock.
    TickBackgroundSystems(1.0f);
    EXPECT_EQ(services.calls, (Calls{"FrameUpdateFrontEndSystems", "DispatchInputActionEvents", "ScriptManagerUpdate",
                                     "GcBeginIncremental", "GcVisit", "PumpFrameMessages"}));
    EXPECT_FLOAT_EQ(services.args[1], static_cast<float>(kFrameSeconds));

    RecordingFrameServices locked;
    // The lock also holds back the input action events and both collector calls, leaving the front
    // end and the pump.
    locked.scriptLocked = true;
    SetFrameServices(&locked);
    TickBackgroundSystems(1.0f);
    EXPECT_EQ(locked.calls, (Calls{"FrameUpdateFrontEndSystems", "PumpFrameMessages"}));
}

TEST_F(MainLoopTest, WaitingFrameRunsItsStepsAndRestoresTheTextScale) {
    Gameloop::UpdateWhileWaiting(false);
    EXPECT_EQ(services.calls,
              (Calls{"SetIndicatorAlpha", "SetScreenTextScale", "SetScreenTextColor", "FrameUpdateFrontEndSystems",
                     "PumpFrameMessages", "UserManagerUpdate", "PollPendingLevelLoad", "AsyncTaskManagerUpdate",
                     "InputUpdateAllControllers", "FrameTimerUpdate", "ClearWeightedRenderQueue", "RenderLayerFrame",
                     "SetScreenTextScale"}));
    // (scale x, 1.5) first, (scale x, 1) last.
    EXPECT_FLOAT_EQ(services.args[0], 0.75f);
    // The scale is recorded as two entries, x then y. The indicator alpha goes to a list of its
    // own, so the text scale comes first here even though the alpha was set before it.
    EXPECT_FLOAT_EQ(services.args[1], 1.5f);
    EXPECT_FLOAT_EQ(services.args[services.args.size() - 1], 1.0f);

    RecordingFrameServices full;
    SetFrameServices(&full);
    // With true the waiting frame advances the scripts as well; the exact list above, made with
    // false, has no script call.
    Gameloop::UpdateWhileWaiting(true);
    EXPECT_EQ(full.Count("ScriptManagerUpdate"), 1u);
}

TEST_F(MainLoopTest, IndicatorAlphaPulsesWithinItsBandWhateverTheFrameTime) {
    // The large values would overshoot the band in a single advance if the pulse did not limit
    // itself.
    for (float frameTime : {0.0f, 0.5f, 1.0f, 7.3f, 100.0f, 1e6f}) {
        IndicatorPulse pulse;
        bool sawTop = false, sawBottom = false;
        for (int i = 0; i < 400; ++i) {
            const int32_t a = AdvanceIndicatorPulse(pulse, frameTime);
            ASSERT_GE(a, 64) << frameTime;
            ASSERT_LE(a, 128) << frameTime;
            sawTop |= a == 128;
            sawBottom |= a == 64;
        }
        // With a frame time of 0 the pulse need not move at all, so reaching both ends within 400
        // advances is asked for from 1 upwards.
        if (frameTime >= 1.0f) {
            EXPECT_TRUE(sawTop && sawBottom) << frameTime;
        }
    }
}

TEST_F(MainLoopTest, FileSystemServiceReportsStatusOneBeforeOrAfterThePump) {
    // A status of 1 in either read gives true, even when processing has just cleared it, as in {1,
    // 0}. The {2, 2} case shows that other non-zero values do not count.
    const struct {
        int32_t before, after;
        bool result;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {2, 2, false}};
    for (const auto& c : cases) {
        // A new recorder per case restarts the alternation between the before and after answers.
        RecordingFrameServices s;
        s.fileStatusBefore = c.before;
        s.fileStatusAfter = c.after;
        SetFrameServices(&s);
        EXPECT_EQ(Gameloop::ServiceFileSystem(), c.result);
        EXPECT_EQ(s.calls, (Calls{"FileSystemProcess", "NetworkManagerUpdate"}));
    }
}

TEST_F(MainLoopTest, PendingMovieRunsWithPresentModeOneAndRestoresIt) {
    services.presentMode = 3;
    PlayPendingMovie();
    // Without a request not even the present mode is touched.
    EXPECT_TRUE(services.calls.empty());
    RequestMovie("intro", 2);
    // The first call uses up the request and the second finds none, so the sequence appears once.
    // Mode 3 has to come back from what was read before the switch to 1.
    PlayPendingMovie();
    PlayPendingMovie();
    EXPECT_EQ(services.calls, (Calls{"SetPresentMode1", "MoviePlay:intro", "SetPresentMode3", "FireFrameNotifyList"}));
}

namespace {

// Writes its life cycle to a log so that the order across tasks can be compared. The log is
// borrowed and the destructor writes to it, so it must outlive the task.
struct StepTask : AsyncTask {
    std::vector<std::string>* log;
    std::string name;
    int updatesToFinish;
    StepTask(std::vector<std::string>* l, std::string n, int u) : log(l), name(std::move(n)), updatesToFinish(u) {}
    ~StepTask() override { log->push_back(name + ":deleted"); }
    void Start() override { log->push_back(name + ":start"); }
    void Update() override {
        log->push_back(name + ":update");
        // State 2 tells the queue that the task is finished. A count of 2 goes to 1, then 0, so
        // the task ends in its second update.
        if (--updatesToFinish <= 0) state = 2;
    }
};

}  // namespace

TEST_F(MainLoopTest, TaskQueueStartsUpdatesAndDeletesTasksOneAtATime) {
    std::vector<std::string> log;
    AsyncTaskManager& m = AsyncTaskManager::Get();
    m.Update();  // nothing queued
    m.QueueTask(std::make_unique<StepTask>(&log, "a", 2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:start"})) << "queueing runs one step at once";
    m.QueueTask(std::make_unique<StepTask>(&log, "b", 1));
    EXPECT_FALSE(m.Idle());
    // Five updates are enough to drain both tasks. Task b must not start until a is deleted, and
    // an empty queue at the end means no task is left to write to the local log.
    for (int i = 0; i < 5; ++i) m.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:update", "a:update", "a:deleted", "b:start", "b:update",
                                             "b:deleted"}));
    EXPECT_TRUE(m.Idle());
}
