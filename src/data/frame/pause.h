// Pause and resume of the gameplay frame, and the helpers around loading
// screens. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;

namespace Gameloop {
// The pause check at the start of each gameplay frame.
void CheckPause();
// Pauses for a menu; false when already paused or the interface forbids it.
bool PauseForMenu();
// Pauses for the objective screen.
void PauseForObjectives(bool open);
void Resume();
}  // namespace Gameloop

// The interface's pause-disabled byte.
bool IsPauseDisabledByUI();
void SetPauseDisabledByUI(bool on);
// Stores the render-pause value and returns it.
int32_t SetRenderPaused(int32_t value);
int32_t GetRenderPaused();
// The pause-allowed value (kept while paused and put back on resume).
void Pause_SetAllowedValue(int32_t value);
int32_t Pause_GetAllowedValue();
void Pause_ClearAllowedValue();   // and its kept copy
void Pause_ClearRequested();
bool Pause_IsRequested();
// A start press of a local player (or the window losing its device) asks for
// the pause at the next check.
void Pause_RequestStart();
int32_t Pause_GetCooldown();
void Pause_SetCooldown(int32_t frames);

// What the pause asks of the menus, which sit above it; installed by the game
// flow, every call answers "no" until then.
struct PauseMenuHooks {
    bool (*menuStateWantsPause)() = nullptr;   // a menu state that pauses play
    bool (*menuStateCurrent)() = nullptr;      // a menu state is current
    bool (*anyMenuActive)() = nullptr;         // a menu of the menu list is open
    void (*pauseGameFlow)(bool noMenu) = nullptr;
};
void SetPauseMenuHooks(const PauseMenuHooks& hooks);

// Marks the loading screen shown and clears what a loading screen hides.
void BeginLoadingScreen(const char* name);
bool IsLoadingScreenShown();
