// The game flow: its states, the per-pass switch and update, and leaving
// play. It drives the gameplay frame and the level flows; its state words live
// below (core/tracker/game_flow_state.h). Main thread only.
#pragma once
#include <cstdint>

#include "core/tracker/game_flow_state.h"

struct GameTracker;

namespace GameFlow {
// Creates the game-flow states; clears the quit request.
void CreateStates();
bool StatesCreated();
void DestroyStates();

// Leaves the current state for the requested one (Exit, then Enter); false
// when nothing different is requested.
bool SwitchPending();
// The switch, then the current state's per-pass update.
void Run(GameTracker* tracker);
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
// The load menu's leave to a loaded save: for codes 0 to 8 the pause screen is
// closed, the leave-play code becomes 8 (the next play pass leaves play and
// loads the game the save system restored) and the pause mode 0; any other
// code does nothing. False when it did nothing.
bool GAMEFLOW_LeaveToLoadSave(int32_t code);
// The level-exit reset; returns the leave-play code it stores.
int32_t GAMEFLOW_ResetForLevelExit(int32_t code);
// Empties the render queue, collects script garbage until stable and draws four
// front-end frames.
void GAMEFLOW_FlushFrames();
// Un-pauses pausable sound and ends the pads' running effects (nothing is
// paused or running on these least forms yet).
void ResetPausableOutput();
// Runs the current game-flow state's per-frame operation.
void GameFlowDispatch(GameTracker* tracker);

