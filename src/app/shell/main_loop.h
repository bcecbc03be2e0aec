// The main loop, the frame update in its fixed order, the waiting frames and
// the shutdown list. The neighbouring services go through FrameServices, whose
// default bodies call the subsystems; tests derive recording forms from it.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

// Frame step and frame time count 1/30 s; consumers scale by this.
constexpr double kFrameSeconds = 0.033333335;

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // Game tracker values.
    virtual float FrameStep();
    virtual float FrameTime();
    virtual uint8_t GameMode();

    // Main loop.
    virtual bool InitGame();
    virtual void RequestMenuState(int32_t id);
    virtual void MoviePlay(const char* name, int32_t flag);
    virtual int32_t PresentMode();
    virtual void SetPresentMode(int32_t mode);
    virtual void FireFrameNotifyList();
    virtual void UserManagerUpdate();
    virtual void PollPendingLevelLoad();
    virtual void AsyncTaskManagerUpdate();
    virtual void GameFlowDispatch();
    virtual int32_t FileSystemStatus();
    virtual void FileSystemProcess();
    virtual void NetworkManagerUpdate();

    // Frame update.
    virtual void MultiplexStreamUpdateAll(float seconds);
    virtual void FeedCinematicStream();
    virtual void SoundUpdate(float seconds);
    virtual void UpdateWidgets();
    virtual void MenuStateManagerUpdate();
    virtual void LeaderboardsPoll();
    virtual void LeaderboardsProcessResults();
    virtual void LeaderboardsSend();
    virtual void PopupQueueUpdate(float seconds);
    virtual void DispatchPlayerSensorEvents();
    virtual void DispatchInputActionEvents();
    virtual void DumpQueuedUnits();
    virtual void UpdateSensorNotifications();
    virtual bool ScriptManagerIsLocked();
    virtual void ScriptManagerUpdate(float seconds);
    virtual void GcFullCollection();
    virtual int32_t GcLiveObjectCount();
    virtual void GcBeginIncremental();
    virtual void GcVisit(int32_t count);
    virtual void UpdateUserDataRequest();
    virtual void RunStepProgram();
    virtual void FireDelayedNotice();
    virtual bool PumpFrameMessages(float step);
    virtual void FrameUpdateFrontEndSystems(float step);

    // Waiting frame.
    virtual float ScreenTextScaleX();
    virtual void SetScreenTextScale(float x, float y);
    virtual void SetScreenTextColor(uint32_t color);
    virtual void SetIndicatorAlpha(uint8_t alpha);
    virtual void InputUpdateAllControllers();
    virtual void FrameTimerUpdate();
    virtual void ClearWeightedRenderQueue();
    virtual void RenderLayerFrame();

    // Init-failure clean-up and shutdown list.
    virtual void StopAllSounds();
    virtual void ReleaseSoundStreams();
    virtual void ClearCurrentScreen();
    virtual void ReleaseVoiceSound();
    virtual void SoundShutdown();
    virtual void WriteUserSettings();
    virtual void DestroyNamedObjectList();
    virtual void LeaveLeaderboardsMenuState();
    virtual void DestroyMenuScreenTable();
    virtual void DestroyHudMenuScreen();
    virtual void DumpAllLevels();
    virtual void FreeUnitResources();
    virtual void ReleaseTrackedObjects();
    // The managers' releases; ShutdownGame orders them so that none uses
    // what an earlier one freed.
    virtual void ReleaseGameFlowStates();
    virtual void ReleaseStreamGroupCallback();
    virtual void ReleaseNetworkManager();
    virtual void ReleaseLeaderboardsInterface();
    virtual void ReleasePlayerManager();
    virtual void ReleaseScriptUnitManager();
    virtual void ReleaseScriptSideSingleton();
    virtual void ReleaseScriptInputManager();
    virtual void ReleaseHandleRecordTable();
    virtual void ReleaseUserManager();
    virtual void ReleaseDispatcherManager();
    virtual void ReleaseRenderLists();
    virtual void FreeMiscBlock();
    virtual void DestroyErrorDisplayManager();
    virtual void DestroyUnitDumpQueue();
    virtual void ReleaseNavigationData();
    virtual void ResetModalState();
    virtual void DestroyRenderItems();
    virtual void ResetEffects();
    virtual void DestroyLevelPhysics();
    virtual void DestroySaveBuffers();
    virtual void ReleaseTextFonts();
    virtual void DestroyScene();
    virtual void DestroyNetworkBuffers();
    virtual void ReleaseInstanceModel();
    virtual void ReleaseNavigationSystem();
    virtual void ReleaseShaderLibrary();
    virtual void InputSaveRemapSettings();
    virtual void InputRelease();
    virtual void ReleasePlayerScripts();
    virtual void DestroyResourceFiles();
    virtual void DestroyStreamHeaps();
    virtual void ReleaseUiManagers();
    virtual void FinishAllScriptThreads();
    virtual void ReleaseGarbageCollector();
    virtual void DeleteScriptManager();
    virtual void DestroyIntroUnitLists();
    virtual void DestroyEnemyNavList();
    virtual void DestroyArrayHolder();
    virtual void DestroyLookupTables();
    virtual void DestroyDispatcherList();
    virtual void DestroyFrameList();
    virtual void DeactivateCameraControls();
    virtual void DeleteCameraManager();
    virtual void FreeLocalizationTable();
};

// The services the loop uses; the defaults when none was installed.
void SetFrameServices(FrameServices* services);
FrameServices& GetFrameServices();

// Quits after this many main-loop passes as if the window had been closed
// (0: no limit).
void SetMainLoopPassLimit(uint32_t passes);

// Makes the waiting frame, the file-system service and the frame update reachable
// from the subsystems (IShellServices), and lets the screenshot service queue
// its tasks; MainLoop does it first.
void InstallShellServices();
int MainLoop();
// With a pass limit set: "vemra: passes P, gameplay frames G, flow state S,
// main unit NAME" as the loop ended; empty otherwise.
const char* MainLoopExitSummary();
bool FrameUpdate(float step);
bool TickBackgroundSystems(float step);
namespace Gameloop {
void UpdateWhileWaiting(bool full);
bool ServiceFileSystem();
}  // namespace Gameloop
bool GAMELOOP_IsRunning();
void PlayPendingMovie();
void ShutdownGame();

// One garbage-collection step: a full collection when requested, else an
// incremental pass over max(live / 5, 50) objects.
void GarbageCollectionStep();
int32_t GarbageCollectionBudget(int32_t liveObjects);

// Flags of the loop.
void SetMainMenuFlag(bool on);
bool MainMenuFlag();
void SetScriptsRunning(bool on);
bool ScriptsRunning();
void RequestFullCollection();
// Queues a movie for PlayPendingMovie (names are cut to 255 characters).
void RequestMovie(const char* name, int32_t flag);
bool MoviePendingInQueue();
// Seconds until the delayed notice fires (0: none pending).
void SetDelayedNoticeCountdown(float seconds);
float DelayedNoticeCountdown();
// The loading indicator's pulse: alpha and signed speed.
struct IndicatorPulse {
    int32_t alpha = 64;
    int32_t speed = 4;
};
IndicatorPulse& GetIndicatorPulse();
// One step of the pulse by `frameTime`; returns the alpha.
int32_t AdvanceIndicatorPulse(IndicatorPulse& pulse, float frameTime);

// The deferred task queue: tasks run one at a time, in the order queued.
class AsyncTask {
public:
    virtual ~AsyncTask() = default;
    // State: 0 new, 1 running, 2 done (the queue then deletes the task).
    virtual void Start() = 0;
    virtual void Update() {}
    // Ends the task with its two result values.
    virtual void Complete(int32_t, int32_t) { state = 2; }
    virtual const char* GetName() const { return "Task"; }
    int32_t state = 0;
};

class AsyncTaskManager {
public:
    class EnumerationTask;
    static AsyncTaskManager& Get();
    // Appends the task, then runs one Update at once.
    void QueueTask(std::unique_ptr<AsyncTask> task);
    // One step of the current task; the shell calls it once a frame.
    void Update();
    bool Idle() const { return !m_current && m_queue.empty(); }
    void Clear();

private:
    std::deque<std::unique_ptr<AsyncTask>> m_queue;
    std::unique_ptr<AsyncTask> m_current;
};
