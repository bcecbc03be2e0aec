// Pause and resume of the gameplay frame, and the helpers around loading
// screens. Main thread only.
#pragma once
#include <cstdint>

#include "core/tracker/game_flow_state.h"

struct GameTracker;

namespace Gameloop {
// The pause check at the start of each gameplay frame (PauseCheck: it also
// counts the scripts' pause lockout down and opens no pause menu meanwhile).
void CheckPause();
// Pauses for a menu; false when already paused or the interface forbids it.
bool PauseForMenu();
// The scripts' pause without a menu: the same refusals and steps.
inline bool PauseGameplay() { return PauseForMenu(); }
// Pauses for the objective screen. With `open` the objective screen's menu
// state is asked for (and a session's partner told), else the info screen
// opens; either way the load screen closes. Not while the interface forbids
// pausing.
void PauseForObjectives(bool open);
void Resume();
}  // namespace Gameloop

// The interface's pause-blocked flag (IsPauseBlocked, SetPauseBlocked) is one
// of the game flow's state words (core/tracker/game_flow_state.h).
// Installs the partner's objective-screen, pause, mode-start pause and
// waiting-to-resume receipts.
void Pause_InstallNetworkHandlers();
// This machine's player wants to resume a session's pause: the partner is
// told, and play resumes once the partner wants it too (in the pause menus)
// or at once (elsewhere).
void Pause_LocalReadyToResume();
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
// Frames an unplugged pad waits before it pauses play (0: not counting).
int32_t Pause_GetDisconnectTimer();
// The pads (a bit per controller index) that were active and went inactive.
uint32_t Pause_GetDisconnectedPads();
// Forgets the pads' activity, their disconnected bits and the count (tests,
// a new session).
void Pause_ResetPadScan();
int32_t Pause_GetCooldown();
void Pause_SetCooldown(int32_t frames);

// What the pause asks of the menus, which sit above it; installed by the game
// flow, every call answers "no" until then.
struct PauseMenuHooks {
    bool (*menuStateWantsPause)() = nullptr;   // a menu state that pauses play
    bool (*menuStateCurrent)() = nullptr;      // a menu state is current
    bool (*anyMenuActive)() = nullptr;         // a menu of the menu list is open
    void (*pauseGameFlow)(bool noMenu) = nullptr;
    // A screen that holds play up (the unplugged-pad count waits behind it).
    bool (*blockingScreen)() = nullptr;
    // The notice that a pad was lost, raised once when the count runs out.
    void (*padLostNotice)() = nullptr;
};
void SetPauseMenuHooks(const PauseMenuHooks& hooks);

// What the game flow's pause holds besides the game state: the render
// layer's elapsed time, the HUD's timed messages and the game's timers. The
// HUD keeps no timed messages of its own clock and the game timers count
// game time, which stands still while the game is paused: those two calls
// mark the steps and hold nothing more.
namespace PauseServices {
void PauseRenderTime();
void PauseHudMessages();
void PauseGameTimers();
}  // namespace PauseServices

// The objects that can hold play still from the gameplay frame: one pauses
// play while it is on both of the frame's lists (the objects the frame
// updates and the ones it draws) with its pause byte set. The lists hold
// their objects without owning them; an owner takes its object off both
// before it goes.
struct FramePauseObject {
    uint8_t pause = 0;
};
enum class FramePauseList { kUpdated, kDrawn };
void PauseTest_Add(FramePauseList list, FramePauseObject* object);
void PauseTest_Remove(FramePauseList list, FramePauseObject* object);
void PauseTest_Clear();
// True when an object on both lists has its pause byte set (the menu
// manager's pause test).
bool PauseTest();

// Marks the loading screen shown and clears what a loading screen hides.
void BeginLoadingScreen(const char* name);
bool IsLoadingScreenShown();
