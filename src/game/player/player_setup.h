// The player class's set-up and per-frame process (least forms until the
// player character's own set-up and process handlers): the set-up gives the
// player its state control and starts it, the process updates it.
#pragma once
#include <cstddef>
#include <cstdint>

struct Instance;

// Set-up: the player record being placed (the instance's, else the first
// session player without a live character) gets its state control over the
// object's player data, started last. With the tear-down flag: the state
// control is stopped and destroyed.
void PLAYER_SetUp(Instance* instance, void* context);
// The player's state control runs one update.
void PLAYER_Process(Instance* instance);
// Installs both into the object-class table's "player" row, the object
// definition check of the player data and the "sc" trace of state changes
// (once, at game initialisation).
void PLAYER_InstallClassHandlers();
// The headless exit line's fields: player 1's agents' state names
// ("<agent0>/<agent1>", "-" for none) and the state changes of every player.
void PLAYER_DescribeStateControl(char* states, size_t size, int32_t* changes);
