// The UI and game-flow entry points used by the shell. Main thread only.
#pragma once
#include <cstdint>

#include "core/options/game_options.h"

struct GameTracker;

// The quit request: raised by the window's close and the quit state, read by
// the main loop after each frame update.
void SetQuitRequest(bool on);
bool IsQuitRequested();

namespace GameFlow {
// Game-flow state ids.
constexpr int32_t kStatePlayGame = 1;
constexpr int32_t kStateLoadLevel = 2;
constexpr int32_t kStatePostLoad = 3;
constexpr int32_t kStateMovie = 4;
constexpr int32_t kStateMainMenu = 7;
constexpr int32_t kStateStaticScreen = 8;
constexpr int32_t kStateQuit = 9;
constexpr int32_t kStateLoadWaitOnInput = 10;
constexpr int32_t kStateFrontEndUIFlow = 11;

// The first-state request storage: the requested and current state ids, the
// front-end mode word and the start-screen word.
struct StartRequest {
    int32_t requestedState = -1;
    int32_t currentState = -1;
    int32_t frontEndMode = 0;
    int32_t startScreen = 0;
};
StartRequest& GetStartRequest();
// The flow's mode word; mode 6 is the paused game, in which script objects
// are not updated. Header-only, so that lower subsystems can read it.
constexpr int32_t kModePaused = 6;
inline int32_t& Mode() {
    static int32_t mode = 0;
    return mode;
}
// The byte a script native sets and the front end reads (cleared by the game
// notifier and the game initialisation).
inline uint8_t& ScriptFlag() {
    static uint8_t flag = 0;
    return flag;
}
// Script flag E: the save dialog's do-not-save answer. While it is set nothing
// is saved (checkpoints and the save menu's commits). Header-only, so that
// the save code can read it.
inline uint8_t& ScriptFlagE() {
    static uint8_t flag = 0;
    return flag;
}
// Stores the request unless the state is current or already requested; true
// when stored.
bool RequestState(int32_t id);

// Creates the game-flow states; clears the quit request.
void CreateStates();
bool StatesCreated();
void DestroyStates();

// Leaves the current state for the requested one (Exit, then Enter); false
// when nothing different is requested.
bool SwitchPending();
// The switch, then the current state's per-pass update.
void Run(GameTracker* tracker);
// The current state id (0 none).
int32_t GetCurrentStateId();

// The gameplay-scripts flag: the frame update runs the script manager only
// while it is set. Set at start; the post-load wait clears it while it waits.
void SetScriptsRunning(bool on);
bool ScriptsRunning();
// Set while a saved game is being loaded.
void SetLoadingSaveGame(bool on);
bool LoadingSaveGame();
// The start-at-front-end flag ("-main_menu").
void SetStartAtFrontEnd(bool on);
// The leave-play code StatePlayGame reads (0 and 7 keep playing).
void SetLeavePlayCode(int32_t code);
int32_t GetLeavePlayCode();
constexpr int32_t kLeaveKeepPlaying = 0;
constexpr int32_t kLeaveToFrontEnd = 2;
constexpr int32_t kLeaveGameFinished = 3;
constexpr int32_t kLeaveReload = 4;
constexpr int32_t kLeaveCheckpointRestore = 6;
constexpr int32_t kLeaveFinished = 7;
constexpr int32_t kLeaveLoadSave = 8;
constexpr int32_t kLeaveWaiting = 10;
// How the next level load restores: normally, from a save, or the checkpoint
// after a death.
constexpr int32_t kRestoreNormal = 0;
constexpr int32_t kRestoreLoadSave = 1;
constexpr int32_t kRestoreCheckpoint = 2;
int32_t GetRestoreMode();
// The menu leaving play to the front end opens.
constexpr int32_t kMenuMain = 2;
// A menu (0 to 53) that the next leave to the front end opens instead of the
// main menu, once; -1 = none. Other values fall back to the main menu.
void SetReturnMenu(int32_t id);
int32_t GetReturnMenu();
// Game options leaving play resets: the level's value and its applied copy.
constexpr int32_t kOptionLevelValue = kGameOptionLevelValue;
constexpr int32_t kOptionLevelValueApplied = kGameOptionLevelValueApplied;
}  // namespace GameFlow

// Closes the loading display: the tracker's loading-display byte and restore
// mode are cleared.
void CloseLoadingDisplay();

// Leaving play by the leave-play code: unless it is 10 (waiting), the level is
// torn down (sounds, scripts, pads, every unit and the players' character
// objects, effects, the level physics, the file system's pending reads, the
// named script objects, the held-frame bit) and the main menu requested; then 2 opens the main menu,
// 3 waits (10), 4 reloads the level, 6 reloads it from the committed save
// (checkpoint restore, back to playing), 8 loads a saved game, 10 draws front-
// end frames; any other code loads the level again.
void GAMEFLOW_LeavePlay(GameTracker* tracker);
// The level-exit reset; returns the leave-play code it stores.
int32_t GAMEFLOW_ResetForLevelExit(int32_t code);
// Empties the render queue, collects script garbage until stable and draws four
// front-end frames.
void GAMEFLOW_FlushFrames();
// Un-pauses pausable sound and ends the pads' running effects (nothing is
// paused or running on these least forms yet).
void ResetPausableOutput();
// Commits the players' level results to the progression screens (0: at a
// checkpoint). Least form: the progression screens are not built, so nothing
// is shown; the count of commits is kept.
void PROGRESSION_CommitResults(int32_t which);
int32_t PROGRESSION_CommittedResults();

// Runs the current game-flow state's per-frame operation.
void GameFlowDispatch(GameTracker* tracker);

// The per-frame widget tick.
void UpdateWidgets();

class UiMenuStateManager {
public:
    static constexpr int32_t kMaxStateId = 53;
    // The pending id that closes the current state, leaving none current.
    static constexpr int32_t kCloseRequest = 254;
    void Update();
    // Ids above 53, the current and the pending id are ignored.
    void RequestState(int32_t id);
    void RequestClose() { m_pending = kCloseRequest; }
    int32_t CurrentState() const { return m_current; }
    int32_t PendingState() const { return m_pending; }

private:
    int32_t m_current = -1;
    int32_t m_pending = -1;
};
UiMenuStateManager* GetUiMenuStateManager();
void CreateUiMenuStateManager();
void DestroyUiMenuStateManager();

namespace PopupQueue {
void Update(float seconds);
}

// Shows the errors the save system and the network report. Least form: made
// once with the save system's handle and kept until shutdown.
class ErrorDisplayManager {
public:
    explicit ErrorDisplayManager(int32_t saveHandle) : saveHandle(saveHandle) {}
    int32_t saveHandle;
};
ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle);
ErrorDisplayManager* GetErrorDisplayManager();
void DestroyErrorDisplayManager();

// The table of menu screens by id. Least form: built and destroyed with the
// global data; the screens register in it as they are built.
namespace MenuScreenTable {
void Build();
bool IsBuilt();
void Destroy();
}

// The two dialog screens every menu may raise; made on first use, released
// last with the UI managers.
struct DialogScreen {
    int32_t kind = 0;   // kDialogConfirm or kDialogYesNo
    bool open = false;
};
constexpr int32_t kDialogConfirm = 1;
constexpr int32_t kDialogYesNo = 2;
DialogScreen* GetDialogConfirm();
DialogScreen* GetDialogYesNo();

void LeaveLeaderboardsMenuState();
void DestroyHudMenuScreen();
// Releases every UI manager and its screens, ending with the dialog screens.
void ReleaseUiManagers();

void FrameUpdateFrontEndSystems(float step);
void RenderFrontEndFrame();
// Refreshes the open menus after a profile's options were restored.
void RefreshMenus();
// Refreshes both players' device assignment after a pad connection change.
void RefreshPlayerDevices();
