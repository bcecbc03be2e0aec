// The level-load flows: starting a level, loading its main unit and
// neighbours while waiting frames run, and opening it for play once every
// piece has streamed in; loading another level from the level table during
// play. Every wait sleeps 5 ms, updates the network manager and runs one
// waiting frame. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;
struct StreamUnit;

namespace Gameloop {
// Starts a level from a menu or a partner's request. With carryOver a new game:
// the save memory starts again and the player's settings, results and kept
// profile values survive it; without, the sticky state and the instance
// records go. Then both players' level stats, the new-level flag, the item
// grants (grantItems), the level timer, the level name and the adjacency
// switch; the game flow is asked to load it (from play: the level request
// mode 4) and both players take menu control.
void StartLevel(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver, bool grantItems);
// Whether the game flow goes to state 10 instead of 2 after the load.
bool StartLevelToStateTen();
// The level about to be loaded: resets the per-level systems, raises the
// loading switch and loads the main unit. Null when the game stopped while
// waiting or the main unit could not be loaded.
StreamUnit* PrepareAndLoadLevel(const char* name, GameTracker* tracker);
// Waits until every piece of the level has streamed in, introduces the local
// instances and opens the level for play. Returns 0.
int32_t CompleteLevelLoadAndInit(const char* name, GameTracker* tracker);
// Waits while the file system is busy; at least one waiting frame. False when
// the game stopped running.
bool _WaitOnLoad();
}  // namespace Gameloop

// Loads (or finds) the main unit `name`, drops what is no longer wanted and
// loads its neighbours, unless a fast level load defers them. Null when the
// unit's file is missing or cannot be loaded.
StreamUnit* STREAM_LevelLoadAndInit(const char* name, GameTracker* tracker);
// Loads the neighbours whose portal signal loads with the unit (or that the
// restore lists); the others are hooked when already resident.
void STREAM_LoadAdjacentUnits(StreamUnit* unit);
// Takes the unit's level settings for the running game: the stream groups at
// player 0, the level object (made at player 0, replaced or killed as the
// level names it), the current level byte and the level values. The settings'
// mode byte, or 0 without player 0 or without that loaded level.
int32_t STREAM_ApplyLevelSettings(int32_t unitId);
// What the last applied level set: its mode byte, and the pair of level values
// (kLevelValueDefault each unless the level gives its own).
uint8_t STREAM_GetCurrentLevelByte();
float STREAM_GetLevelValue(int32_t index);
constexpr float kLevelValueDefault = 1.0f;
// The level object kept across units (null when none lives), and its end
// (a new game).
struct Instance;
Instance* STREAM_GetLevelObject();
void STREAM_ResetLevelObject();

// The shader-usage name of a level ("level_01" for "obn_1_aa_beginning"), or
// null when none matches.
const char* SHADER_UsageNameForLevel(const char* levelName);
// The level's shader-usage file ("\zev\game\pc\shaderlib\ShaderUsage_<usage>.bin")
// read whole: a new[] buffer the caller delete[]s, with its size; null when the
// level has no usage name or the file is missing.
char* SHADER_LoadLevelUsage(const char* levelName, uint32_t* size);

// Level-load state.
bool STREAM_IsDeferredAdjacency();
void STREAM_SetDeferredAdjacency(bool on);
// The one-shot switch that holds the next level completion at least 15 s.
void STREAM_SetMinimumWait(bool on);
// The unit slot the last main-unit load returned.
StreamUnit* STREAM_GetLevelUnit();
// Whether the restore is running and the live first profile's level state
// lists the unit as resident.
bool STREAM_IsUnitInRestoreList(int32_t unitId);

// The level table that in-game level loads index: a name and a value each.
struct LevelTableEntry {
    const char* name;
    float value;
};
void InGame_SetLevelTable(const LevelTableEntry* entries, int32_t count);
// Starts a level from the table (or by `name`) during play: 1 when started, 0
// for an index outside the table without a name.
int32_t InGame_LoadLevel(int32_t index, const char* name);
// Dumps every unit and the players' objects before an in-game level change.
void InGame_UnloadLevel();
// Dumps every unit, then the object of each player's character (taken before
// the units go, since the characters go with them); no unit is current after.
void STREAM_DumpLevelsAndPlayerObjects();

// The modal loading state the main loop polls: when it turns 6, the level kept
// in the game tracker (index and name) is loaded once. Returns the state, or
// the load's result.
void PollPendingLevelLoad_SetState(int32_t state);
int32_t PollPendingLevelLoad();

// What the level flows ask of the game flow, which sits above them; installed
// by the game flow, every call does nothing until then.
struct LevelFlowHooks {
    void (*requestState)(int32_t id) = nullptr;
    void (*closeLoadingDisplay)() = nullptr;
    void (*setLoadingSaveGame)(bool on) = nullptr;
    int32_t (*currentState)() = nullptr;
    void (*clearNamedObjects)() = nullptr;
    // The loading screen's per-frame script event (raised while a co-op wait
    // keeps the loading screen up).
    void (*raiseLoadScreenEvent)() = nullptr;
    // The loading screen hears that the level is in (before it closes).
    void (*notifyLoadScreen)() = nullptr;
    // The menu-state manager leaves its current menu (a level is starting).
    void (*closeMenus)() = nullptr;
    // The game flow's loading-save switch: a save game is being loaded.
    bool (*loadingSaveGame)() = nullptr;
};
void SetLevelFlowHooks(const LevelFlowHooks& hooks);
// Pushes a profile's stored option values into the game options; the shell's
// profile options install it (none: a new game pushes nothing).
using ProfileOptionsApply = void (*)(const uint8_t* profile);
void LEVEL_SetProfileOptionsApply(ProfileOptionsApply apply);
void LevelFlow_CloseLoadingDisplay();
void LevelFlow_RequestState(int32_t id);
// The UI's named-object list lets go of its objects (the death reset).
void LevelFlow_ClearNamedObjects();
void LevelFlow_RaiseLoadScreenEvent();
// Fires the load screen's fixed script function (through the UI's hook).
void LoadScreenNotify();
void LevelFlow_CloseMenus();
// The co-op gameplay start after a level (re)load in a session: tells the host
// this machine has loaded, then runs waiting frames (loading screen event
// raised) until the start countdown ran out, the error watch gave up or the
// game stops. `scripts` is the waiting frames' script switch; `logPrefix`
// names the caller in the log; `waiting`, when given, is raised on every
// waiting frame.
void GameplayStartHandshakeAndWait(bool scripts, const char* logPrefix, bool* waiting = nullptr);
