// The game options table: 161 numbered float settings (indices 0-160) shared by
// settings, saves, menus and scripts. Each entry has an apply routine that makes
// a change take effect at once (a volume reaches the sound layer, brightness the
// display). The table holds the values; the routines belong to their owners,
// which register them at start, before the user settings first set the options.
// Main thread only.
#pragma once
#include <cstdint>
#include <span>

constexpr int32_t kGameOptionCount = 161;
// The value of the level-table entry a level was started from (74, cleared as
// it starts) and the copy in effect for the level (75).
constexpr int32_t kGameOptionLevelValue = 74;
constexpr int32_t kGameOptionLevelValueApplied = 75;
// The gear display switch: the player's ring is drawn only while it is 1.0.
constexpr int32_t kGameOptionGearDisplay = 160;

// Takes the new value; the table still holds the old one while it runs.
using GameOptionApply = int32_t (*)(float value);

struct GameOptionRoutine {
    int32_t index;
    GameOptionApply apply;
};

// With `apply`, runs the entry's routine with the new value first, then stores
// the value and returns the routine's result; without, only stores it and
// returns 0. Indices come from menu and script data: one outside 0-160 changes
// nothing and returns 0.
int32_t SetGameOption(int32_t index, float value, bool apply);
// The stored value; 0 for an index outside 0-160.
float GetGameOption(int32_t index);

// An option value as the integer routines store: truncated toward zero,
// held to the int32 range, NaN as 0 (a plain cast of such values is undefined).
int32_t GameOptionToInt(float value);

// Installs an owner's apply routines (one call per owner at start); entries with
// an index outside the table are ignored, a null routine restores the empty one.
void RegisterGameOptionRoutines(std::span<const GameOptionRoutine> routines);

// Every value back to its default and every routine back to the empty one.
void ResetGameOptions();
