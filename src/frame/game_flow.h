// The game flow: the program's top state machine (twelve states, one
// singleton each), the per-pass switch and update, the level-load update and
// the post-load wait, leaving play, pausing and the loading display's close.
// It drives the gameplay frame, the level flows and the menu-state manager;
// its state words live below (core/tracker/game_flow_state.h). Main thread
// only.
#pragma once
#include <cstdint>

#include "core/tracker/game_flow_state.h"

struct GameTracker;

namespace GameFlow {
// Creates the twelve states and stores them by id; clears the current,
// requested and previous ids, the quit request and the new-game intro flag.
// Installs what the level flows and the pause check ask of the flow.
void CreateStates();
bool StatesCreated();
void DestroyStates();
// The state object of an id; null outside 1-12 and before CreateStates.
StateBase* GetState(int32_t id);

// Leaves the current state for the requested one (Exit with (current,
// requested), then Enter with (old, new)); false when nothing different is
// requested (a request equal to the current id stays stored).
bool SwitchPending();
// The switch, then the current state's per-pass update.
void Run(GameTracker* tracker);
}  // namespace GameFlow

// The load-level update (the load state's update): the front-end return of the
// progression record, the per-level resets, the loading display, the wait for
// input, then the load itself and the switch to post-load (in a session) or
// play within the same pass.
void GAMEFLOW_UpdateLevelLoad(GameTracker* tracker);
// Closes the loading display: the load screen, the tracker's loading byte and
// restore mode, the HUD menu, the network's play-started byte and keep-alive.
void CloseLoadingDisplay();

// Leaving play by the leave-play code: unless it is 10 (waiting), the level is
// torn down and the main menu requested; then 2 opens the return menu (or the
// main menu) and leaves the session, 3 completes the game when a level was
// played and waits (10), 4 reloads the level, 6 restores the checkpoint
// (back to playing), 8 loads a saved game, 10 draws front-end frames, 7 keeps
// the main menu; any other code loads the level again.
void GAMEFLOW_LeavePlay(GameTracker* tracker);
// The load menu's leave to a loaded save: for codes 0 to 8 the pause screen is
// closed, the leave-play code becomes 8 (the next play pass leaves play and
// loads the game the save system restored) and the pause mode 0; any other
// code does nothing. False when it did nothing.
bool GAMEFLOW_LeaveToLoadSave(int32_t code);
// Leaving gameplay for the front end (UI natives, a session that ends): the
// menus close, the HUD and pause screens go, and the next play pass leaves
// play with code 2.
void GAMEFLOW_LeaveGameplay();
// The level-exit reset; returns the leave-play code it stores (3 becomes 7
// once the completed game's intro was seen).
int32_t GAMEFLOW_ResetForLevelExit(int32_t code);
// Empties the render queue, collects script garbage until stable, draws four
// front-end frames and trims the game heap.
void GAMEFLOW_FlushFrames();
// Un-pauses the pausable sound and ends the pads' running force-feedback
// effects.
void ResetPausableOutput();
// Pauses the game: refused when paused already or while the UI forbids it.
// Unless `noMenu` (or a UI block), opens the pause menu (the in-game menus
// with the pause-menu variant flag), and in a session tells the partner.
void GAMEFLOW_PauseGame(bool noMenu);

// What the completion percentage is computed from.
struct CompletionInputs {
    uint32_t collected = 0;              // the progression record's collected items
    uint32_t currentLevelCount = 0;      // the current level's own items
    bool currentLevelCompleted = false;
    uint32_t totalItems = 0;             // the level list's collectable items
    int32_t countedLevels = 0;           // levels that count for completion
    int32_t completedCountedLevels = 0;
    float weight = 0.0f;                 // the level list's weight of the level ratio
};
// 100 when both ratios are 1, else the integer part of
// 100 x ((1 - w) x items + w x levels); a ratio with nothing to count is 0.
int32_t GAMEFLOW_CompletionPercentage(const CompletionInputs& in);
// Completes the game (leaving play with code 3 once a level was played): the
// kept options, the completed and unlocked marks, the percentage, the level
// options and the working save buffer committed.
void GAMEFLOW_CompleteGame();

// Runs the game flow's per-pass work (nothing before CreateStates).
void GameFlowDispatch(GameTracker* tracker);
