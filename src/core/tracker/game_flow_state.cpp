/*
 * Keeps the flow's state words in file-local variables that callers reach through plain accessors.
 * Setting one only records a value; no state is entered or left here. Most setters store what they
 * are given, while RequestState and GAMEFLOW_SetRequest drop values out of range.
 */
#include "core/tracker/game_flow_state.h"

#include <cstdio>

namespace {
bool g_quitRequested = false;
bool g_pauseBlocked = false;
}  // namespace

bool IsPauseBlocked() { return g_pauseBlocked; }
void SetPauseBlocked(bool on) { g_pauseBlocked = on; }

void SetQuitRequest(bool on) { g_quitRequested = on; }
bool IsQuitRequested() { return g_quitRequested; }

namespace GameFlow {
namespace {
StartRequest s_startRequest;
bool s_scriptsRunning = true;
bool s_loadingSaveGame = false;
bool s_startAtFrontEnd = false;
int32_t s_leavePlayCode = 0;
int32_t s_restoreMode = 0;
int32_t s_returnMenu = -1;
int32_t s_reloadMarker = -1;
bool s_waitForInput = false;
bool s_newGameIntro = false;
int32_t s_flowRequestCode = 0;
char s_defaultLevelName[128] = {};
bool s_movieInterruptsPause = false;
bool s_pauseAfterMovie = false;
}  // namespace

StartRequest& GetStartRequest() { return s_startRequest; }

// One request is held at a time, and a later one replaces it. With state 7 current and 2
// requested, asking for 7 returns false and leaves 2 pending, while asking for 3 overwrites the 2.
bool RequestState(int32_t id) {
    if (!IsStateId(id)) return false;
    if (id == s_startRequest.currentState || id == s_startRequest.requestedState) return false;
    s_startRequest.requestedState = id;
    return true;
}

// The stored id starts at -1, which callers see as 0.
int32_t GetCurrentStateId() { return s_startRequest.currentState > 0 ? s_startRequest.currentState : 0; }

void SetScriptsRunning(bool on) { s_scriptsRunning = on; }
bool ScriptsRunning() { return s_scriptsRunning; }
void SetLoadingSaveGame(bool on) { s_loadingSaveGame = on; }
bool LoadingSaveGame() { return s_loadingSaveGame; }
void SetStartAtFrontEnd(bool on) { s_startAtFrontEnd = on; }
bool StartAtFrontEnd() { return s_startAtFrontEnd; }
void SetLeavePlayCode(int32_t code) { s_leavePlayCode = code; }
int32_t GetLeavePlayCode() { return s_leavePlayCode; }
int32_t GetRestoreMode() { return s_restoreMode; }
void SetRestoreMode(int32_t mode) { s_restoreMode = mode; }
void SetReturnMenu(int32_t id) { s_returnMenu = id; }
int32_t GetReturnMenu() { return s_returnMenu; }
void SetGlobalObjectReloadMarker(int32_t marker) { s_reloadMarker = marker; }
int32_t GetGlobalObjectReloadMarker() { return s_reloadMarker; }
void SetWaitForInput(bool on) { s_waitForInput = on; }
bool WaitForInput() { return s_waitForInput; }
void SetNewGameIntro(bool on) { s_newGameIntro = on; }
bool NewGameIntro() { return s_newGameIntro; }
void SetDefaultLevelName(const char* name) {
    // The "%s" keeps percent signs in a name literal, and null stores an empty name. The name must
    // not point into this buffer, as DefaultLevelName's result does, because snprintf is undefined
    // for overlapping memory.
    std::snprintf(s_defaultLevelName, sizeof s_defaultLevelName, "%s", name != nullptr ? name : "");
}
const char* DefaultLevelName() { return s_defaultLevelName; }
void SetMovieInterruptsPause(bool on) { s_movieInterruptsPause = on; }
bool MovieInterruptsPause() { return s_movieInterruptsPause; }
void SetPauseAfterMovie(bool on) { s_pauseAfterMovie = on; }
bool PauseAfterMovie() { return s_pauseAfterMovie; }
}  // namespace GameFlow

int32_t GAMEFLOW_SetRequest(int32_t code) {
    // The result does not tell whether the code was stored: 9 comes back as 9 while the earlier
    // code stays.
    if (code >= 0 && code < kFlowRequestCodeLimit) GameFlow::s_flowRequestCode = code;
    return code;
}
int32_t GAMEFLOW_GetRequest() { return GameFlow::s_flowRequestCode; }
void GAMEFLOW_RequestMainMenu() { GameFlow::RequestState(GameFlow::kStateMainMenu); }
