// Generators: placed instances of the spawner family that birth other
// instances over time from the spawn table in their intro's overrides
// (SpawnerSettings in data/stream/level_record.h), keep handles on what they
// spawned, despawn what strays too far and kill themselves when their quota is
// used up. SpawnerState is the generator's family data (memory only): it
// begins with the family state, whose state function is
// SPAWNER_StateFunction.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "instance/record/instance_handle.h"
#include "instance/record/family_data.h"

struct GameTracker;
struct Instance;

constexpr int32_t kFamilySpawner = 47;
constexpr int32_t kMessageSpawnerRelease = 256;
constexpr int32_t kMessageSpawnerSpawned = 498;
// One fixed float used as both the radius and the half height of the
// cylinder that must be free of networked instances before a networked object
// spawns: about the reach of a person standing on the spot.
constexpr float kSpawnerClearance = 50.0f;

// Flag bits the generator's reset sets on its instance: the first flag
// word's bit that marks a generator that has been reset, and the second flag
// word's bit that marks one whose lifetime is used up (or that has none).
constexpr uint32_t kGeneratorResetFlag = 0x40000000;
constexpr uint32_t kGeneratorSpentFlag2 = 0x2000000;
// The damage message: its payload's amount counts the first lifetime float down.
constexpr int32_t kMessageSpawnerDamage = 285;

// State bits.
constexpr uint8_t kSpawnerDisabled = 0x1;
constexpr uint8_t kSpawnerSpawnedThisFrame = 0x2;

// What message 498 carries to a spawned instance.
struct SpawnerSpawnedMessage {
    Instance* generator = nullptr;
    const SpawnerPositionRecord* position = nullptr;   // null: the generator's own position
};

struct SpawnerState : ObjState {
    Instance* generator = nullptr;
    float delay = 0.0f;              // seconds until the next spawn
    float lifetime[2] = {0.0f, 0.0f};
    int32_t positionCurrent = 0;
    int32_t positionNext = 0;
    qel::DynArray<qel::InstanceHandle> live;
    int16_t gate = -1;
    int16_t spawnCount = 0;
    int16_t spawnedTotal = 0;
    uint8_t entryIndex = 0;
    uint8_t entryRepeat = 0;
    uint8_t stateBits = 0;
    // The generator's settings once checked against its unit's data; null
    // without an overrides block or when a table failed the checks.
    const SpawnerSettings* settings = nullptr;

    // The per-frame step (dt in seconds).
    void Update(float dt);
    // Count is always taken as 1. A key of 0 or more selects the first entry
    // with that key and spawns nothing.
    Instance* Spawn(int32_t count, int32_t key);
    qel::Vector3& ChooseSpawnPosition(qel::Vector3& out, const SpawnerPositionRecord** record,
                                      const SpawnerEntryTable* table);
    float NextDelay(const SpawnerSettings* from);
    // Appends a handle (the list doubles, 1 when empty); the hold ends once
    // the list holds `gate` entries.
    void AddSpawned(Instance* instance);
    void PruneSpawned();
    void ReleaseAll();
    void KillAll();
    bool IsFull() const;
    // Whether the generator may take another spawn: not while disabled or
    // with its lifetime used up (a lifetime was given), else while fewer than
    // its maximum live.
    bool CanSpawnAnother() const;
    void Disable() { stateBits |= kSpawnerDisabled; }
    void Enable() { stateBits &= static_cast<uint8_t>(~kSpawnerDisabled); }
    // The generator's reset: spent bit from the second lifetime float, the
    // reset bit, everything spawned released, enabled, delay 0, both lifetime
    // floats from the settings, counters cleared; the gate keeps its value.
    void Reset();
    // Damage counts the first lifetime float down, never below 0; reaching 0
    // marks the instance spent. Nothing once the lifetime is over.
    void Damage(float amount);
    // The spawned instance at `index` of the live list: null outside it or
    // when the handle no longer resolves.
    Instance* SpawnedAt(int32_t index) const;
    int32_t LiveCount() const { return live.Count(); }
    // The entry table in use: the table, else the fallback when the table's
    // count is 0; null with neither.
    const SpawnerEntryTable* Table() const;
};

// Creates the generator's state as its family data: fields cleared, gate -1,
// the settings checked against the unit's data, then the reset (both lifetime
// floats from the settings), and enters SPAWNER_StateFunction.
SpawnerState* SPAWNER_CreateState(Instance* generator);
// Frees the generator's state; family data this code did not make are left alone.
void SPAWNER_DestroyState(Instance* generator);
// The generator's state, or null when its family data are not one.
SpawnerState* SPAWNER_GetState(const Instance* generator);
// The settings' tables, entries, position lists and overrides lie in the unit
// data; on failure `why` names the first fault.
bool SPAWNER_CheckSettings(const SpawnerSettings* settings, const SectionSpan& unitData, const char** why);

// Where the generator's intro data live: the loaded unit's level section.
using InstanceUnitDataLookup = SectionSpan (*)(int32_t unitId);
void INSTANCE_SetUnitDataLookup(InstanceUnitDataLookup lookup);
// The shared generator the draws use; tests and the script-less game install
// their own. Null: the script system's shared generator.
struct SpawnerRandomHook {
    uint32_t (*next)() = nullptr;
};
void SPAWNER_SetRandomHook(const SpawnerRandomHook& hook);
// Called with each new spawn (the generator script's spawned event).
void SPAWNER_SetSpawnedHook(void (*hook)(Instance* generator, Instance* spawned));

// The first live instance of a networked kind other than `excluded` inside
// the vertical cylinder; false when there is none.
bool INSTANCE_FindInCylinder(Instance** out, const qel::Vector3& centre, float radius, float halfHeight,
                             const Instance* excluded);
// Squared distance from the referenced instance (the handle's, else the live
// instance of that intro unique id) to the point; 0 when there is none.
float INSTANCE_DistanceSqToReference(const qel::InstanceHandle* handle, uint32_t introUniqueId,
                                     const qel::Vector3& point);

// The family's process routine: on the host (or offline) creates the state
// on first use and runs its step with the frame's time.
void SPAWNER_Process(Instance* generator);

// The loaded unit's level section through the installed lookup (empty
// without one).
SectionSpan INSTANCE_GetUnitData(int32_t unitId);

// The family's birth and tear-down.
void SPAWNER_Init(Instance* generator, GameTracker* gameTracker);
// The family's state function: 35 restore, 189 remove, 254 delay, 255 hand
// over, 285 damage, 496 row, 497 pause, 499 resume.
uintptr_t SPAWNER_StateFunction(Instance* generator, ObjStateMessage* message);
// 23 save block, 364 spawned count, 369 the current row's entry, 376 0;
// others the shared family query.
uintptr_t SPAWNER_Query(Instance* generator, int32_t query);
void SPAWNER_AddSpawned(SpawnerState* state, Instance* instance);
// Drops the entry of `instance` and tells the generator's script (event
// kSpawnerEventRemoved, then kSpawnerEventEmpty once the list is empty).
void SPAWNER_RemoveSpawned(SpawnerState* state, Instance* instance);
inline constexpr uint32_t kSpawnerEventRemoved = 35;
inline constexpr uint32_t kSpawnerEventEmpty = 69;
// Where the script events go (tests hook them; null: the instance's script object).
void SPAWNER_SetScriptEventHook(void (*hook)(Instance* generator, uint32_t event, Instance* spawned));

class InstanceSpawnPacket;
// The host's spawn of a generator this machine follows: the entry of the
// generator's table the packet names (outside the table: dropped with a line)
// spawns at the packet's position under its intro unique id, follows the host
// with an AI remote controller and registers with the generator (message 498).
void SPAWNER_ReceiveNetworkSpawn(const InstanceSpawnPacket& packet, Instance* generator);
void SPAWNER_InstallNetworkHandler();
