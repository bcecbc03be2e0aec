// The small objects the game-data start-up creates for the streaming, save and
// script code, the tables it resets, and the global callbacks it installs.
// Main thread only; created once by game initialisation.
#pragma once
#include <cstdint>

#include "script/script_object_holder.h"

struct ObjectTrackerEntry;

// {count, capacity, growth} of a record list the save code grows.
struct StreamRecordList {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growth = 2;
};

// A node of the list of level-info banks; the start-up creates the first.
struct LevelBankNode {
    LevelBankNode* next = nullptr;
    ObjectTrackerEntry* bank = nullptr;
};

inline constexpr int32_t kGameDataHolderCount = 8;
inline constexpr uint16_t kSecondNotificationWord = 257;

struct GameDataObjects {
    qel::ScriptNotificationList unitScriptNotifications;      // the main unit's unit-ready event
    qel::ScriptNotificationList secondNotifications{kSecondNotificationWord};
    qel::ScriptObjectHolder holders[kGameDataHolderCount];    // filled by game scripts
    qel::ScriptObjectHolder levelScript;                      // the level-info bank's script object
    StreamRecordList recordList;
    LevelBankNode levelBankNode;
};

// Creates the sticky-variable registry, the intro dependency manager and the
// lists and holders above (empty). Once; later calls keep what exists.
void GameData_CreateStartupObjects();
GameDataObjects* GameData_GetObjects();   // null before creation
// Drops the script objects the holders keep (before the collector goes).
void GameData_ReleaseScriptObjects();
void GameData_DestroyStartupObjects();

// After the banks have loaded: the level-bank node holds the level-info bank's
// entry, and the script type its definition names (package in the high 16 bits
// of its script id, script in the low) gets a script object in the level-script
// holder. Without the type (or a script manager) the holder stays empty, quietly.
void GameData_BindLevelBank(ObjectTrackerEntry* levelInfoBank);

// Resets run by the game-data start-up: the shared-resource table with its
// counters, the streaming scratch stack and the streaming lookup table.
void GameData_ResetTables();

// The streaming scratch stack: a top, two counters and two pointers.
struct StreamScratchStack {
    uint32_t top = 0;
    int32_t counters[2] = {};
    void* pointers[2] = {};
};
StreamScratchStack& GameData_GetScratchStack();

// The per-step reset of the game step: the step value's shadow takes the
// current value and the per-step table is cleared.
void GameData_StepReset();
float& GameData_StepValue();
float GameData_StepValueShadow();
int32_t GameData_StepTableLength();
void GameData_StepTableAdd(int32_t value);

// The streaming code's pool of 64-byte nodes, linked into a free list by the
// start-up (GameData_ResetTables).
struct StreamNode {
    StreamNode* next;
    uint8_t payload[64 - sizeof(void*)];
};
static_assert(sizeof(StreamNode) == 64);
inline constexpr int32_t kStreamNodePoolSize = 256;
// Takes a node off the free list (null when none is left) and gives one back.
StreamNode* GameData_TakeNode();
void GameData_GiveNode(StreamNode* node);
int32_t GameData_FreeNodeCount();

// The global node-transform callback (identity once SetIdentityCallback ran).
using NodeTransformCallback = void* (*)(void*);
void SetIdentityCallback();
NodeTransformCallback GetNodeTransformCallback();
void SetNodeTransformCallback(NodeTransformCallback callback);
