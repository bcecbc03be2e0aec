#include "core/tracker/game_flow_state.h"

namespace {
bool g_quitRequested = false;
}  // namespace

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
}  // namespace

StartRequest& GetStartRequest() { return s_startRequest; }

bool RequestState(int32_t id) {
    if (id == s_startRequest.currentState || id == s_startRequest.requestedState) return false;
    s_startRequest.requestedState = id;
    return true;
}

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
}  // namespace GameFlow
