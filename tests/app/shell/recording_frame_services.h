// Frame services that record each call by name (with its argument where one
// matters) and answer from settings the test chooses.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/main_loop.h"

// Queries answer without leaving a trace and actions are logged, so a test can compare the whole
// list without caring how often the code under test asked for a value.
class RecordingFrameServices : public FrameServices {
public:
    // One step and one frame by default. Tests that must tell the two apart give them different
    // values.
    float frameStep = 1.0f, frameTime = 1.0f;
    uint8_t gameMode = 0;
    bool initGame = true;
    bool scriptLocked = false;
    // Zero makes the collector fall back to its minimum budget of 50.
    int32_t liveObjects = 0;
    int32_t fileStatusBefore = 0, fileStatusAfter = 0;
    int pumpFalseAfter = -1;  // PumpFrameMessages returns false from this call on (-1: never)
    int quitOnDispatch = -1;  // raises the quit request in this game-flow dispatch (0-based)
    float screenTextScaleX = 0.75f;

    std::vector<std::string> calls;
    // Floats in call order, but not parallel to the call names: many calls add nothing, and
    // SetScreenTextScale adds two. An index has to be worked out from the calls that carry a
    // number.
    std::vector<float> args;
    // These counters are never reset, so a recorder used for a second run carries on from the
    // first one's position.
    int pumps = 0, dispatches = 0, fileStatusReads = 0;

    size_t Count(const std::string& name) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), name)); }
    // Returns the size of the list when the name is absent, so an ordering check should make sure
    // that the name was found. The starting index must not exceed that size.
    size_t IndexOf(const std::string& name, size_t from = 0) const {
        return static_cast<size_t>(std::find(calls.begin() + static_cast<long>(from), calls.end(), name) - calls.begin());
    }

// The # operator turns the method name into the logged string, so the two cannot drift apart. The
// override makes the build fail if the base class has no such virtual method.
#define REC0(name) \
    void name() override { calls.push_back(#name); }
#define RECF(name) \
    void name(float v) override { calls.push_back(#name); args.push_back(v); }

    float FrameStep() override { return frameStep; }
    float FrameTime() override { return frameTime; }
    uint8_t GameMode() override { return gameMode; }
    // The comma operator logs the call first and then yields the configured answer.
    bool InitGame() override { return calls.push_back("InitGame"), initGame; }
    void RequestMenuState(int32_t id) override { calls.push_back("RequestMenuState" + std::to_string(id)); }
    // The movie's name becomes part of the entry; the second argument is dropped and cannot be
    // checked.
    void MoviePlay(const char* name, int32_t) override { calls.push_back(std::string("MoviePlay:") + name); }
    int32_t PresentMode() override { return presentMode; }
    // Stores the mode as well as logging it, so that code which reads the mode, changes it and
    // puts it back sees its own change.
    void SetPresentMode(int32_t mode) override { calls.push_back("SetPresentMode" + std::to_string(mode)); presentMode = mode; }
    REC0(FireFrameNotifyList)
    REC0(UserManagerUpdate)
    REC0(PollPendingLevelLoad)
    REC0(AsyncTaskManagerUpdate)
    void GameFlowDispatch() override;
    // Even reads give the before value and odd reads the after value. This fits code that reads
    // the status once on each side of processing; an extra read would swap the answers from then
    // on.
    int32_t FileSystemStatus() override { return (fileStatusReads++ % 2 == 0) ? fileStatusBefore : fileStatusAfter; }
    REC0(FileSystemProcess)
    REC0(NetworkManagerUpdate)
    RECF(MultiplexStreamUpdateAll)
    REC0(FeedCinematicStream)
    RECF(SoundUpdate)
    REC0(UpdateWidgets)
    REC0(MenuStateManagerUpdate)
    REC0(LeaderboardsPoll)
    REC0(LeaderboardsProcessResults)
    REC0(LeaderboardsSend)
    RECF(PopupQueueUpdate)
    REC0(DispatchPlayerSensorEvents)
    REC0(DispatchInputActionEvents)
    REC0(DumpQueuedUnits)
    REC0(UpdateSensorNotifications)
    bool ScriptManagerIsLocked() override { return scriptLocked; }
    RECF(ScriptManagerUpdate)
    REC0(GcFullCollection)
    int32_t GcLiveObjectCount() override { return liveObjects; }
    REC0(GcBeginIncremental)
    void GcVisit(int32_t count) override { calls.push_back("GcVisit"); args.push_back(static_cast<float>(count)); }
    REC0(UpdateUserDataRequest)
    REC0(RunStepProgram)
    REC0(FireDelayedNotice)
    bool PumpFrameMessages(float v) override {
        calls.push_back("PumpFrameMessages");
        args.push_back(v);
        // A setting of 2 gives true, true, then false from there on, because the counter keeps
        // growing. While the setting is negative the first test short-circuits and pumps are not
        // counted.
        return !(pumpFalseAfter >= 0 && pumps++ >= pumpFalseAfter);
    }
    RECF(FrameUpdateFrontEndSystems)
    float ScreenTextScaleX() override { return screenTextScaleX; }
    void SetScreenTextScale(float x, float y) override {
        calls.push_back("SetScreenTextScale");
        args.push_back(x);
        args.push_back(y);
    }
    // The colour itself is not kept, only the fact that it was set.
    void SetScreenTextColor(uint32_t) override { calls.push_back("SetScreenTextColor"); }
    // The value goes to its own list so that the positions in the float list do not shift.
    void SetIndicatorAlpha(uint8_t a) override { calls.push_back("SetIndicatorAlpha"); alphas.push_back(a); }
    REC0(InputUpdateAllControllers)
    REC0(FrameTimerUpdate)
    REC0(ClearWeightedRenderQueue)
    REC0(RenderLayerFrame)
    REC0(StopAllSounds)
    REC0(ReleaseSoundStreams)
    REC0(ClearCurrentScreen)
    REC0(ReleaseVoiceSound)
    REC0(SoundShutdown)
    REC0(WriteUserSettings)
    REC0(DestroyNamedObjectList)
    REC0(LeaveLeaderboardsMenuState)
    REC0(DestroyMenuScreenTable)
    REC0(DestroyHudMenuScreen)
    REC0(DumpAllLevels)
    REC0(FreeUnitResources)
    REC0(ReleaseTrackedObjects)
    REC0(ReleaseGameFlowStates)
    REC0(ReleaseStreamGroupCallback)
    REC0(ReleaseNetworkManager)
    REC0(ReleaseLeaderboardsInterface)
    REC0(ReleasePlayerManager)
    REC0(ReleaseScriptUnitManager)
    REC0(ReleaseScriptSideSingleton)
    REC0(ReleaseHandleRecordTable)
    REC0(ReleaseUserManager)
    REC0(ReleaseDispatcherManager)
    REC0(ReleaseRenderLists)
    REC0(FreeMiscBlock)
    REC0(DestroyErrorDisplayManager)
    REC0(DestroyUnitDumpQueue)
    REC0(ReleaseNavigationData)
    REC0(ResetModalState)
    REC0(DestroyRenderItems)
    REC0(ResetEffects)
    REC0(DestroyLevelPhysics)
    REC0(DestroySaveBuffers)
    REC0(ReleaseTextFonts)
    REC0(DestroyScene)
    REC0(DestroyNetworkBuffers)
    REC0(ReleaseInstanceModel)
    REC0(ReleaseNavigationSystem)
    REC0(ReleaseShaderLibrary)
    REC0(InputSaveRemapSettings)
    REC0(InputRelease)
    REC0(ReleasePlayerScripts)
    REC0(DestroyResourceFiles)
    REC0(DestroyStreamHeaps)
    REC0(ReleaseUiManagers)
    REC0(ReleaseScriptInputManager)
    REC0(FinishAllScriptThreads)
    REC0(ReleaseGarbageCollector)
    REC0(DeleteScriptManager)
    REC0(DestroyIntroUnitLists)
    REC0(DestroyEnemyNavList)
    REC0(DestroyArrayHolder)
    REC0(DestroyLookupTables)
    REC0(DestroyDispatcherList)
    REC0(DestroyFrameList)
    REC0(DeactivateCameraControls)
    REC0(DeleteCameraManager)
    REC0(FreeLocalizationTable)
#undef REC0
#undef RECF

    int32_t presentMode = 0;
    std::vector<uint8_t> alphas;
};

#include "frame/game_flow.h"
#include "ui/front_end_screens.h"

// Marked inline because a header's function defined outside its class would otherwise be defined
// again in every source file that includes it.
inline void RecordingFrameServices::GameFlowDispatch() {
    calls.push_back("GameFlowDispatch");
    // Compares the count before raising it, so a setting of 1 hits the second dispatch. The test
    // is for equality, so the request is raised once, and the default of -1 is never reached.
    if (dispatches++ == quitOnDispatch) SetQuitRequest(true);
}
