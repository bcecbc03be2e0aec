// The game flow's state words: the requested and current flow state, the mode
// word, the script flags, the leave-play code and the restore mode. Every floor
// reads and sets them; the flow that acts on them (frame/game_flow.h) runs on
// top. Main thread only.
#pragma once
#include <cstdint>

#include "core/options/game_options.h"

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
// are not updated.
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
// is saved (checkpoints and the save menu's commits).
inline uint8_t& ScriptFlagE() {
    static uint8_t flag = 0;
    return flag;
}
// Stores the request unless the state is current or already requested; true
// when stored.
bool RequestState(int32_t id);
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
