// The table of resident stream units: 32 fixed slots, each one unit's ".res"
// file and its level record while it loads, lives and waits to be freed. Main
// thread only; loads complete through the multi file system's pump.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "script/gc_handle.h"
struct LevelRecord;
struct LevelPortal;
class ResolveObject;

namespace qel {
class SceneCellGroup;
class ScriptObject;
class ScriptDtpStructRef;
}

constexpr int32_t kStreamUnitSlotCount = 32;

// Load states of a slot.
constexpr uint8_t kStreamUnitFree = 0;
constexpr uint8_t kStreamUnitLoading = 1;
constexpr uint8_t kStreamUnitLoaded = 2;
constexpr uint8_t kStreamUnitFreeing = 4;

// Slot flag bits.
constexpr uint16_t kStreamUnitDetached = 0x1;     // never hooked or swept; moved far away
constexpr uint16_t kStreamUnitSetUp = 0x8;
constexpr uint16_t kStreamUnitEntered = 0x100;   // a player entered it this frame
constexpr uint16_t kStreamUnitStreamedIn = 0x40;
// A player entered the unit's water, or came up through its surface, this
// frame (frame bits).
constexpr uint16_t kStreamUnitPlayerEnteredWater = 0x100;
constexpr uint16_t kStreamUnitPlayerSurfaced = 0x200;
constexpr uint16_t kStreamUnitLevelUnit = 0x80;
constexpr uint16_t kStreamUnitMain = 0x800;
constexpr uint16_t kStreamUnitIntrosRegistered = 0x1000;
// Bits the gameplay frame clears on every loaded slot each frame.
constexpr uint16_t kStreamUnitFrameBits = 0x0FC0;

struct StreamUnitSettings {
    float values[3];
    uint8_t bytes[4];
};

struct StreamUnit {
    int32_t unitId = -1;
    uint8_t loadState = kStreamUnitFree;
    uint8_t overlayHold = 0;
    uint16_t flags = 0;
    LevelRecord* level = nullptr;
    uint32_t levelSize = 0;   // bytes of the level's section, for the record's checks
    uint16_t terrainFlags = 0;   // kUnitTerrainMoved
    // Unit name without path or extension.
    char name[120] = {};
    ResolveObject* resource = nullptr;
    void* loadBuffer = nullptr;
    StreamUnitSettings settings = {};
    int32_t wantedStamp = 0;
    // The unit's script object, made when its load ends and dropped at dump:
    // the root keeps it alive, the pointer is the same object.
    qel::ScriptObject* scriptObject = nullptr;
    qel::GCRoot scriptRoot;
    // A counted reference on the level data that the object's natives hand out.
    qel::ScriptDtpStructRef* scriptData = nullptr;
    void* scriptProxy = nullptr;
    // Fog the unit's script set: on when near < far; colour bytes, distances.
    uint8_t fogOn = 0;
    uint8_t fogColour[3] = {};
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    qel::SceneCellGroup* cellGroup = nullptr;
    StreamUnit* parent = nullptr;
    // How much of the view's environment comes from this unit: 0 out of
    // reach, 1 the viewer's own unit, a fraction for a unit beyond a portal
    // near the viewer. Set by the view's environment blending.
    float blendWeight = 0.0f;
    // While set the unit's instances and lights are not shown (hidden) or
    // its lights are left as they are (suppressed).
    uint8_t hidden = 0;
    int32_t lightsSuppressed = 0;

    bool InUse() const { return loadState != kStreamUnitFree && loadState != kStreamUnitFreeing; }
    bool IsOverlay() const { return parent != nullptr; }
};

// Slot index (0 .. 31) of the fixed table; null outside it.
StreamUnit* STREAM_GetUnitSlot(int32_t index);
int32_t STREAM_GetUnitSlotIndex(const StreamUnit* unit);
// Bytes of level data from `at` to the end of the unit that holds it; 0 when
// no unit with level data holds it.
uint32_t STREAM_LevelBytesFrom(const void* at);
// The loaded slot with this unit id (visited in slot order), or null.
StreamUnit* STREAM_GetStreamUnitWithID(int32_t id);

// The level record of the loaded slot with this unit id, or null.
LevelRecord* STREAM_GetLevelWithID(int32_t id);

// No height-field value at a point.
constexpr float kNoHeightField = -8000000.0f;
// The terrain height under a point: the level's own height field first, then
// the other loaded units' (the larger of the two when both cover it). Least
// form: levels carry no height fields yet, so it is always kNoHeightField.
float STREAM_SampleUnitHeightField(const void* level, const qel::Vector3& point);
// The slot in use whose name matches case-insensitively, or null.
StreamUnit* STREAM_GetStreamUnitByName(const char* name);
// The same lookup for the load functions: a loaded slot found this way is marked
// wanted and is hooked to the main unit (reached through a portal) or becomes
// the main unit (no portal).
StreamUnit* STREAM_FindUnitByName(const char* name, LevelPortal* portal);
// "<data root><name>.res" into buffer (size bytes, cut to fit).
void STREAM_MakeResPath(char* buffer, uint32_t size, const char* name);

// Starts loading a unit (or returns the slot that already holds it). Null when
// all 32 slots are in use (logged) or the file cannot be requested: the slot is
// then freed again. A main-unit load (no portal) becomes the main unit.
StreamUnit* STREAM_LoadUnit(const char* name, LevelPortal* portal, bool setup);
// Starts loading an overlay of `parent`; null when its file does not exist or no
// slot is free.
StreamUnit* STREAM_LoadOverlayUnit(const char* name, StreamUnit* parent);
// The load-end steps (run by the completion callbacks).
void STREAM_UnitLoaded(StreamUnit* unit);
// Unloads a unit; save writes its saved state first. A unit still loading is
// freed at once; a loaded one waits in state 4 for STREAM_FreeUnitResources.
void STREAM_DumpUnit(StreamUnit* unit, bool save);
// Dumps a unit with saving and then, when it is not an overlay, its overlays.
void STREAM_DumpUnitAndOverlays(StreamUnit* unit);
// Releases every slot in state 4: run after the frame that may still draw them.
void STREAM_FreeUnitResources();
// Dumps every unit whose parent link differs from keep (null: all).
void STREAM_DumpAllLevels(StreamUnit* keep, bool save);
// Stamps the unit with this id and its overlays with the current pass counter.
void STREAM_MarkUnitWanted(int32_t id);
// From slot 31 down, dumps (saving) every slot in use, not detached, whose
// stamp is not the current pass.
void STREAM_DumpUnwantedUnits();
// Releases the resource of every loading slot of that name.
void STREAM_AbortAreaLoad(const char* name);

// The streaming pass counter of the adjacency pass.
int32_t STREAM_GetPassCounter();
void STREAM_NewPass();
bool STREAM_IsDumpInProgress();
// The world-change flag several world changes raise (every unit dump among
// them); whoever reacts to it takes it, which clears it.
void STREAM_RaiseWorldChange();
bool STREAM_TakeWorldChange();

// A level record that cannot be right (wrong version, counts or references
// outside its section): the default ends the game with the message ("Wrong
// version number ..." or "Unit <name> is corrupt: <why>"); a handler that
// returns makes the load fail instead (slot freed, nothing moved).
using StreamCorruptHandler = void (*)(const char* unitName, const char* message);
void STREAM_SetCorruptHandler(StreamCorruptHandler handler);

// What the load-end steps and the dump ask of the code above the streaming
// (objects, saves); installed at start-up, none until then.
struct StreamUnitHooks {
    void (*requestObjects)(StreamUnit* unit) = nullptr;        // the objects of its intros
    void (*releaseObjects)(StreamUnit* unit) = nullptr;
    void (*queueSavedInstances)(StreamUnit* unit) = nullptr;   // saved instances wait to come back
    void (*applySavedUnit)(StreamUnit* unit) = nullptr;        // the unit's saved record
    void (*saveUnit)(StreamUnit* unit) = nullptr;              // a dump that saves
    void (*createScriptObject)(StreamUnit* unit) = nullptr;    // the unit's script object, started
    void (*releaseScriptObject)(StreamUnit* unit) = nullptr;   // stopped and dropped at dump
};
void STREAM_SetUnitHooks(const StreamUnitHooks& hooks);

// What relocation and the dump ask of the enemy, sound and network code, which
// stand above the streaming: each owner installs its own entries at start-up
// (ENEMY_InstallStreamUnitHooks, SOUND_InstallStreamUnitHooks,
// NET_InstallStreamUnitHooks); an entry left null does nothing.
struct LevelSoundMarker;
struct StreamUnitGameHooks {
    // A unit placed by its neighbour: the offset kept for the co-op partner.
    void (*keepRelocation)(int32_t unitId, const float offset[3]) = nullptr;
    // A sound marker that moved with its unit takes its live sounds along.
    void (*placeMarkerSounds)(LevelSoundMarker* marker) = nullptr;
    // The unit's sound geometry moves with it.
    void (*relocateSoundGeometry)(StreamUnit* unit, const float offset[3]) = nullptr;
    // The unit's navigation data moves with it.
    void (*relocateNavigation)(ResolveObject* resources, int32_t unitId, const float offset[3]) = nullptr;
    // The enemy code's registrations inside the `size` bytes of level data go.
    void (*releaseLevelRecords)(const void* level, uint32_t size) = nullptr;
    // The render layer's side of the unit: made once its level data is in,
    // released before the unit's cell group goes.
    void (*initUnitRender)(StreamUnit* unit) = nullptr;
    void (*releaseUnitRender)(StreamUnit* unit) = nullptr;
    // Sound: the unit's region graph (in its level data) leaves the
    // propagation manager before the level goes.
    void (*releaseSoundGeometry)(StreamUnit* unit) = nullptr;
    // The unit's navigation data: waiting for the kit from the load's end,
    // taken back from it at the dump (before the level data goes).
    void (*setUpNavigation)(StreamUnit* unit) = nullptr;
    void (*dumpNavigation)(StreamUnit* unit) = nullptr;
    // Sound: the unit's region graph enters the propagation manager once the
    // unit is placed (a relocation later moves it).
    void (*enterSoundGeometry)(StreamUnit* unit) = nullptr;
};
StreamUnitGameHooks& STREAM_GameUnitHooks();

// Tests: clears every slot and the streaming state without releasing anything.
void STREAM_ResetUnitTable();
