// Where each player comes back after a death: the unit and the checkpoint it
// last reached. Least form until the player's state code keeps it: one record
// per player slot, kept here. Main thread only.
#pragma once
#include <cstdint>

struct PlayerRespawnRecord {
    char unitName[128] = {};     // the stream unit of the checkpoint, whole
    uint32_t checkpointId = 0;   // intro unique id of the checkpoint (0: none)
};

// The record of player slot 0 or 1; null for any other slot.
PlayerRespawnRecord* PLAYER_GetRespawnRecord(int32_t player);
// Empties both records (a new game).
void PLAYER_ResetRespawnRecords();
// The progress data's mode word: non-zero, a new player comes back at the
// second record first.
uint32_t PLAYER_GetRespawnModeWord();
void PLAYER_SetRespawnModeWord(uint32_t word);
