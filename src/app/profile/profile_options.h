// Game options that travel with the first player's profile record: their apply
// routines store the new value in the live profile (and act where needed), and
// restoring a profile pushes its values back into the options. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// Registers the apply routines of options 11-17, 34, 47 and 160.
void ProfileOptions_RegisterGameOptions();

// Pushes a profile record's values into the options, in order: vibration (16),
// gear display (160), control layout (19), 34, 47, 68, the reward counts, a
// menu refresh and the reverb.
void ApplyProfileOptions(const uint8_t* profile);

bool IsCameraXInverted();
bool IsCameraYInverted();

// Refreshes the reward table's per-category counts from the first live
// profile's reward bit set. Rewards beyond the bit set and categories outside
// the table are skipped. No table: nothing happens.
void RecountRewards();
// Forgets the cached reward table (a new global data bank, tests).
void RecountRewards_ResetCache();

// The per-frame handler of the "Player Ring" object class: unless the instance
// keeps its own display (0x4000), it is hidden while option 160 is not 1.
void UpdatePlayerRing(Instance* instance);

// Two players with three feature words each: index 1 and 2 set those words,
// any other index the player's first word. Players other than 0 and 1 are ignored.
void SetPlayerFeature(int32_t player, int32_t index, int32_t value);
int32_t GetPlayerFeature(int32_t player, int32_t index);
