/*
 * Switches the game between running and paused, keeping game mode, render pause, input and script
 * threads in step. CheckPause drives it once per frame: it takes a pending start request or a
 * menu's wish to pause, and while paused it polls the menu hooks until none holds the pause, then
 * resumes. State lives in file-level variables and the global tracker.
 */
#include "data/frame/pause.h"

#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "input/input_freeze.h"
#include "data/frame/level_load.h"
#include "render/layer/render_layer.h"
#include "render/layer/screen_colour.h"
#include "script/script_manager.h"

namespace {
int32_t s_cooldown = 0;
int32_t s_disconnectTimer = 0;
bool s_startRequest = false;
bool s_pauseRequested = false;
bool s_objectivePause = false;
bool s_pauseDisabled = false;
int32_t s_allowedValue = 0;
int32_t s_keptAllowedValue = 0;
int32_t s_renderPaused = 0;
bool s_loadingScreenShown = false;
PauseMenuHooks s_hooks;

constexpr int32_t kDisconnectFrames = 5;

// A hook that is not installed answers false.
bool Ask(bool (*hook)()) { return hook != nullptr && hook(); }

void SetLayerPaused(bool on) {
    if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->SetPaused(on);
}

// A fade that covers the screen (rising, or holding a value) blocks the pause.
bool ScreenCovered() {
    for (int32_t channel = 0; channel < 2; ++channel) {
        const FadeChannel* fade = FadeChannel_Get(channel);
        // A fade from 0 towards 1 blocks before its first step, and a falling one blocks until it
        // reaches exactly 0.
        if (fade != nullptr && (fade->current != 0.0f || fade->target > fade->current)) return true;
    }
    return false;
}

bool PausePossible() {
    return gGT.gameMode == kGameModeRunning && gGT.levelName[0] != '\0' &&
           (gGT.stateFlags & kStateFlagDeferredAdjacencyLoad) == 0 && !ScreenCovered() &&
           gGT.currentCinematic == nullptr;
}

// Shared part of both pause entries, which first refuse a repeated pause and afterwards suspend
// input and scripts themselves.
void FreezeForPause() {
    gGT.levelFlags &= ~kLevelFlagFrameFreeze;
    gGT.gameMode = kGameModePausedMenu;
    SetRenderPaused(1);
    INPUT_SetFrozen(true);
    INPUT_ClearPressedEdges();
    gGT.stateFlags |= kStateFlagPaused;
}

void PauseScripts(bool on) {
    if (qel::ScriptManager* scripts = GetScriptManager()) {
        if (on) {
            scripts->PauseThreads();
        } else {
            scripts->ResumeThreads();
        }
    }
}
}  // namespace

void SetPauseMenuHooks(const PauseMenuHooks& hooks) { s_hooks = hooks; }
bool IsPauseDisabledByUI() { return s_pauseDisabled; }
void SetPauseDisabledByUI(bool on) { s_pauseDisabled = on; }
int32_t SetRenderPaused(int32_t value) { return s_renderPaused = value; }
int32_t GetRenderPaused() { return s_renderPaused; }
void Pause_SetAllowedValue(int32_t value) { s_allowedValue = value; }
int32_t Pause_GetAllowedValue() { return s_allowedValue; }
void Pause_ClearAllowedValue() { s_allowedValue = s_keptAllowedValue = 0; }
void Pause_ClearRequested() { s_pauseRequested = false; }
bool Pause_IsRequested() { return s_pauseRequested; }
void Pause_RequestStart() { s_startRequest = true; }
int32_t Pause_GetCooldown() { return s_cooldown; }
void Pause_SetCooldown(int32_t frames) { s_cooldown = frames; }

namespace Gameloop {

void CheckPause() {
    // Counts down before the test below: a cooldown of 3 blocks two checks, and the third may
    // pause.
    if (s_cooldown > 0) --s_cooldown;
    const bool possible = PausePossible();
    if (!possible) {
        if (s_disconnectTimer > 0) s_disconnectTimer = kDisconnectFrames;
    }
    const bool start = s_startRequest;
    // Cleared even when no pause is possible, so a press during a cooldown or a covering fade is
    // dropped, not delayed.
    s_startRequest = false;
    if (s_cooldown <= 0 && possible) {
        if (start) {
            if (s_hooks.pauseGameFlow != nullptr) s_hooks.pauseGameFlow(false);
            s_pauseRequested = true;
            SetLayerPaused(true);
            // Copied before it is zeroed: a value of 3 reads as 0 during this pause and returns as
            // 3 below.
            s_keptAllowedValue = s_allowedValue;
            s_allowedValue = 0;
            // `possible` required the running mode, so this skips the call only if the mode has
            // changed since, for example inside the hook.
            if (gGT.gameMode != kGameModePausedMenu) PauseForMenu();
            return;
        }
        if (Ask(s_hooks.menuStateWantsPause)) {
            PauseForMenu();
            SetLayerPaused(true);
            s_keptAllowedValue = s_allowedValue;
            return;
        }
    }
    // From here on only a paused game is handled, including one paused for objectives. With no
    // hooks installed, the pause ends at the next check unless kStateFlagUiHold is set.
    if (gGT.gameMode != kGameModePausedMenu) return;
    if ((gGT.stateFlags & kStateFlagUiHold) != 0 || Ask(s_hooks.menuStateCurrent)) return;
    if (!Ask(s_hooks.anyMenuActive)) {
        Resume();
        gGT.stateFlags &= ~(kStateFlagLeaveGameplay | kStateFlagLeaveWithCompanion);
        // Overwrites any value set during the pause. Resume does not do this itself, so its direct
        // callers do not get the kept value back.
        s_allowedValue = s_keptAllowedValue;
    }
}

bool PauseForMenu() {
    if (gGT.gameMode == kGameModePausedMenu || IsPauseDisabledByUI()) return false;
    FreezeForPause();
    QEL_DPRINTF(g_dcRoot, "Gameloop::PauseForMenu\n");
    INPUT_Suspend();
    PauseScripts(true);
    return true;
}

void PauseForObjectives(bool /*open*/) {
    if (IsPauseDisabledByUI() || gGT.gameMode == kGameModePausedMenu) return;
    FreezeForPause();
    s_objectivePause = true;
    INPUT_Suspend();
    PauseScripts(true);
}

void Resume() {
    if (gGT.gameMode == kGameModePausedMenu) {
        s_pauseRequested = false;
        s_objectivePause = false;
        SetLayerPaused(false);
    }
    // Runs whatever the mode was, so a call outside a pause also ends in kGameModeRunning with
    // input unfrozen.
    PauseScripts(false);
    gGT.stateFlags &= ~kStateFlagPaused;
    gGT.gameMode = kGameModeRunning;
    SetRenderPaused(0);
    INPUT_SetFrozen(false);
    INPUT_Resume();
}

}  // namespace Gameloop

void BeginLoadingScreen(const char* /*name*/) {
    // Set first, so IsLoadingScreenShown is already true when LevelFlow_NotifyLoadScreen runs.
    s_loadingScreenShown = true;
    // The loading screen draws over black, with nothing of the level queued.
    const uint8_t black[3] = {0, 0, 0};
    RENDER_SetEnvironmentColor(black);
    RENDER_ClearFogOverride();
    ClearWeightedRenderQueue();
    gGT.loadingDisplayMode = 2;
    LevelFlow_NotifyLoadScreen();
}
bool IsLoadingScreenShown() { return s_loadingScreenShown; }
