// The game flow's state words: the requested and current flow state, the mode
// word, the script flags, the leave-play code and the restore mode, the flow
// request code and the markers the states read. Every floor reads and sets
// them; the flow that acts on them (frame/game_flow.h) runs on top. The state
// base lives here too, so that the menu states below the game flow can derive
// from it. Main thread only.
#pragma once
#include <cstdint>

#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"

// The interface's pause-blocked flag: a pause still happens, but opens no
// screen. Set by a UI native, cleared when the load screen goes.
bool IsPauseBlocked();
void SetPauseBlocked(bool on);

// The quit request: raised by the window's close and the quit state, read by
// the main loop after each frame update.
void SetQuitRequest(bool on);
bool IsQuitRequested();

namespace GameFlow {
// Game-flow state ids (0: none).
using GameFlowStateId = int32_t;
constexpr GameFlowStateId kStatePlayGame = 1;
constexpr GameFlowStateId kStateLoadLevel = 2;
constexpr GameFlowStateId kStatePostLoad = 3;
constexpr GameFlowStateId kStateMovie = 4;
constexpr GameFlowStateId kStateSamplerDemo = 5;
constexpr GameFlowStateId kStateAttract = 6;
constexpr GameFlowStateId kStateMainMenu = 7;
constexpr GameFlowStateId kStateStaticScreen = 8;
constexpr GameFlowStateId kStateQuit = 9;
constexpr GameFlowStateId kStateLoadWaitOnInput = 10;
constexpr GameFlowStateId kStateFrontEndUIFlow = 11;
constexpr GameFlowStateId kStateLevelCompletion = 12;
constexpr GameFlowStateId kMaxStateId = 12;
// Ids come from requests and packets: only these name a state.
constexpr bool IsStateId(GameFlowStateId id) { return id >= 1 && id <= kMaxStateId; }

// A state of the game flow (and, derived, of the menus). The machine calls
// Exit on the state it leaves and Enter on the one it enters, both with (old
// id, new id), and Update once per pass while the state is current.
class StateBase {
public:
    StateBase() = default;
    StateBase(const StateBase&) = delete;
    StateBase& operator=(const StateBase&) = delete;
    virtual ~StateBase() = default;
    virtual void Enter(GameFlowStateId /*oldId*/, GameFlowStateId /*newId*/) {}
    virtual void Update() {}
    virtual void Exit(GameFlowStateId /*oldId*/, GameFlowStateId /*newId*/) {}
};

// The first-state request storage: the requested and current state ids, the
// front-end mode word and the start-screen word.
// The start-screen word is 1: a front-end start shows the static start-up
// screen, which reloads the global objects, before the main menu.
struct StartRequest {
    int32_t requestedState = -1;
    int32_t currentState = -1;
    int32_t frontEndMode = 0;
    int32_t startScreen = 1;
    int32_t previousState = 0;
};
StartRequest& GetStartRequest();
// The pause mode: the tracker's game mode byte. Mode 6 is the paused game, in
// which script objects are not updated.
constexpr int32_t kModePaused = kGameModePausedMenu;
inline uint8_t& Mode() { return gGT.gameMode; }
// The script flags A to E: bytes the UI scripts set and read back.
// Flag A: a script native and the save menu set it, the front end reads it
// (cleared by the game notifier and the game initialisation).
inline uint8_t& ScriptFlag() {
    static uint8_t flag = 0;
    return flag;
}
inline uint8_t& ScriptFlagA() { return ScriptFlag(); }
// Flag C: also set by the yes/no dialog's natives.
inline uint8_t& ScriptFlagC() {
    static uint8_t flag = 0;
    return flag;
}
// Flag D: set outside the scripts, only read by them.
inline uint8_t& ScriptFlagD() {
    static uint8_t flag = 0;
    return flag;
}
// Set at start and again with flag B; the next level load's completion
// consumes it (Gameloop::CompleteLevelLoadAndInit): the new level's sound is
// running again, so flag B's "the sound was stopped for the exit" is over.
inline uint8_t& ScriptFlagBOneShot() {
    static uint8_t flag = 1;
    return flag;
}
// Script flag B: the scripts stopped the sound for their exit, so leaving
// play skips its first stop of all sounds.
inline uint8_t& ScriptFlagB() {
    static uint8_t flag = 0;
    return flag;
}
// Script flag E: the save dialog's do-not-save answer. While it is set nothing
// is saved (checkpoints and the save menu's commits).
inline uint8_t& ScriptFlagE() {
    static uint8_t flag = 0;
    return flag;
}
// Stores the request unless the state is current or already requested, or
// the id names no state; true when stored. Never switches at once.
bool RequestState(GameFlowStateId id);
// The current state id (0 none).
GameFlowStateId GetCurrentStateId();

// The global-object reload marker: any value of 0 or more makes the static
// screen request the global objects again once; -1 none.
void SetGlobalObjectReloadMarker(int32_t marker);
int32_t GetGlobalObjectReloadMarker();
// The wait-for-input flag: while set the level load goes to the state that
// waits for input (10) instead of loading.
void SetWaitForInput(bool on);
bool WaitForInput();
// The new-game intro flag, cleared when the states are made.
void SetNewGameIntro(bool on);
bool NewGameIntro();
// The level name set at start-up (the argument file's level, or the built-in
// one when the game does not start at the front end); the main menu copies it
// into the tracker's level name. Cut to 127 characters.
void SetDefaultLevelName(const char* name);
const char* DefaultLevelName();
// The movie bytes the pause reads: a movie that pauses the game when it is
// interrupted, and one after which the pause opens the variant menus.
void SetMovieInterruptsPause(bool on);
bool MovieInterruptsPause();
void SetPauseAfterMovie(bool on);
bool PauseAfterMovie();

// The gameplay-scripts flag: the frame update runs the script manager only
// while it is set. Set at start; the post-load wait clears it while it waits.
void SetScriptsRunning(bool on);
bool ScriptsRunning();
// Set while a saved game is being loaded.
void SetLoadingSaveGame(bool on);
bool LoadingSaveGame();
// Whether tutorials show (on at start; a host's settings set it on a partner).
void SetTutorialsEnabled(bool on);
bool TutorialsEnabled();
// The start-at-front-end flag ("-main_menu").
void SetStartAtFrontEnd(bool on);
bool StartAtFrontEnd();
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
void SetRestoreMode(int32_t mode);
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

// The flow request code the UI natives set and read (0 to 8): stored when below
// 9, and returned either way.
constexpr int32_t kFlowRequestCodeLimit = 9;
int32_t GAMEFLOW_SetRequest(int32_t code);
int32_t GAMEFLOW_GetRequest();
// Requests the main-menu state (7).
void GAMEFLOW_RequestMainMenu();
