// Birth of instances from objects: the shared initialisation of a record from
// an object, spawned and child births, the post-birth and class set-up steps,
// the object-class table with its handler slots and the default handlers, the
// birth watchers and the intro override handlers. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance.h"

struct ObjectDefinition;
struct ObjectDefinitionBlock;
struct LevelIntro;

using InstanceSetupHandler = void (*)(Instance* instance, void* context);

// One row of the object-class table: name, then the handler slots.
struct ObjectClass {
    const char* name;
    InstanceSetupHandler setup;
    InstanceProcessHandler process;
    InstanceProcessHandler collide;
    InstanceQueryHandler query;
    InstanceMessageHandler message;
    InstanceProcessHandler extra;
};
constexpr int32_t kObjectClassCount = 4;
constexpr int32_t kObjectClassPhysicalRow = 0;
constexpr int32_t kObjectClassParticleRow = 1;
constexpr int32_t kObjectClassEnemyRow = 2;
constexpr int32_t kObjectClassPlayerRow = 3;
// The table's row; null outside it.
ObjectClass* INSTANCE_GetObjectClass(int32_t row);
// The row whose name equals `name` ignoring case; -1 for none or null.
int32_t INSTANCE_FindObjectClassRow(const char* name);
// Class index of an instance's object: the row, or -1 for an object without a
// class. Installed by the object loader; without it every object has no class.
using InstanceClassIndexFunction = int32_t (*)(const Instance* instance);
void INSTANCE_SetClassIndexFunction(InstanceClassIndexFunction function);
int32_t INSTANCE_GetClassIndex(const Instance* instance);

// Default handlers of an object without a class.
void INSTANCE_DefaultProcess(Instance* instance);
void INSTANCE_DefaultCollide(Instance* instance);
uintptr_t INSTANCE_DefaultQuery(Instance* instance, int32_t query);
uintptr_t INSTANCE_DefaultMessage(Instance* instance, int32_t message, uintptr_t data);
void INSTANCE_DefaultSetup(Instance* instance, void* context);

// Each copies one word of the class row, or the default without a class.
void INSTANCE_InstallProcessHandler(Instance* instance);
void INSTANCE_InstallCollideHandler(Instance* instance);
void INSTANCE_SetQueryHandlerFromClass(Instance* instance);
void INSTANCE_SetMessageHandlerFromClass(Instance* instance);
void INSTANCE_SetClassExtraHandler(Instance* instance);

// The object definition of an instance's object (its definition block), or null.
const ObjectDefinition* INSTANCE_GetDefinition(const Instance* instance);
const ObjectDefinitionBlock* INSTANCE_GetDefinitionBlock(const Instance* instance);

// The near and far culling ranges a born instance takes while the object
// data gives none.
inline constexpr int32_t kInstanceRangeUnset = 1000000;

// The shared initialisation of every birth but the mini one.
void INSTANCE_InitFromObject(Instance* instance, const ObjectTrackerEntry* object, int32_t modelIndex,
                             uint32_t uniqueID, const void* intro, const void* overrides,
                             const qel::Vector3& position, const qel::Vector3& rotation);
// Spawns an instance of an object; null for no object, one never instanced, or
// a full pool. A unique id of 0 takes the next of the spawned-id counter.
Instance* INSTANCE_BirthObject(int32_t unitID, const qel::Vector3& position, const qel::Vector3& rotation,
                               const void* overrides, const ObjectTrackerEntry* object, int32_t modelIndex,
                               bool runEvents, int32_t netOrigin, uint32_t uniqueID);
// Gives an instance without a model `bones` bone matrices (1 to 255) in each
// buffer, all at its pose; false (nothing changed) for an instance with a model,
// whose model decides its bones.
bool INSTANCE_SetBoneCount(Instance* instance, int32_t bones);
// Spawns a child at its parent: the parent's intro, place and unit; scale is the
// parent's times the definition's.
Instance* INSTANCE_BirthChildObject(Instance* parent, const ObjectTrackerEntry* object, int32_t modelIndex,
                                    bool runEvents, int32_t netOrigin, uint32_t uniqueID);
// Introduces an intro of a loaded unit. Null, with the intro marked introduced,
// when its unique id is live (unless `force`, which births a second instance
// the id tables then name), when its object has no first model or is never
// instanced; null with the intro unmarked when the object is not loaded or the
// pool is full. A saved or dead id counts as live.
// The object tracker entry of an object id (the streaming code's lookup, which
// sits above this folder and is installed at start-up); none: no object loads.
using InstanceObjectLookup = ObjectTrackerEntry* (*)(int32_t objectId);
void INSTANCE_SetObjectLookup(InstanceObjectLookup lookup);
// The tracker entry of an object through that lookup when its data is loaded,
// else null.
const ObjectTrackerEntry* INSTANCE_GetLoadedObject(int32_t objectId);
struct IntroduceRequest {
    LevelIntro* intro = nullptr;
    int32_t unitID = 0;
    void* scriptData = nullptr;
    int32_t netOrigin = 0;
    bool force = false;
};
Instance* INSTANCE_IntroduceFromIntro(const IntroduceRequest& request);
Instance* INSTANCE_Introduce(LevelIntro* intro, int32_t unitID, int32_t netOrigin, bool force);
// A mini instance from the mini pool: bone data only, no handlers or script.
Instance* INSTANCE_IntroduceMini(LevelIntro* intro, int32_t unitID);
// Spawned by a generator at its unit with its rotation, events on; bound to
// the script type `scriptID`; scale from the generator's intro when it carries
// one. Null as INSTANCE_BirthObject.
Instance* INSTANCE_SpawnForGenerator(const ObjectTrackerEntry* object, const void* overrides, uint32_t scriptID,
                                     Instance* generator, const qel::Vector3& position, uint32_t uniqueID);
// A spawner's spawn the host made, repeated on this machine: the generator's
// spawn at the host's position under the host's unique id.
inline Instance* INSTANCE_SpawnFromSpawner(const ObjectTrackerEntry* object, const void* overrides, uint32_t scriptID,
                                           Instance* spawner, const qel::Vector3& position, uint32_t uniqueID) {
    return INSTANCE_SpawnForGenerator(object, overrides, scriptID, spawner, position, uniqueID);
}
// The object lookup knows the object id (loaded or not).
bool INSTANCE_IsTrackedObject(int32_t objectId);
// Live, saved (a type 3 or 4 record) or dead.
bool INSTANCE_IsIntroKnown(uint32_t uniqueID);
// Clears the dead-intro bit of the instance's unique id.
void INSTANCE_ClearIntroDead(Instance* instance);
void INSTANCE_PostBirth(Instance* instance, bool runEvents);
// The end of an introduction: the object's birth events (unless its
// definition has none), the blend value kept in [0, 1], the model's markup,
// then the script object of the intro's script id bound with `scriptData`.
void INSTANCE_FinishIntroduce(Instance* instance, void* scriptData);
// When the animation model's record names markup and the instance is not of
// a pieced family (instance/family_data.h; their pieces carry it): the markup
// link and an item for each of the model's records (a record whose polyline
// lies outside the object is skipped with a line). Run at the end of birth;
// the tear-down releases them.
void INSTANCE_AddModelMarkup(Instance* instance);
// A player character's own model items of types 7 and 9 are carried, not
// offered (MarkupItem::entryBits); its other items stay as registered. The
// model markup of a player instance is marked so when it is added.
void INSTANCE_MarkPlayerCarriedMarkup(Instance* instance);

// An instance born from one model of an object, as the pieces of pieced
// objects are: a pool record initialised from the object with `modelIndex` as
// its model, at `position` and `rotation` in unit `unitID`, flagged as an
// attached part (kInstanceFlagAttachedPart). It runs no class set-up (it has
// no handlers of its own: its object drives it); `runEvents` runs the
// object's birth events, `noMarkup` leaves the model's markup out, and a
// positive `matrixCount` gives a model-less record that many bone matrices.
// Null for no object, a model index past the object's models, a never
// instanced object or a full pool.
struct ModelBirthOptions {
    bool runEvents = false;
    bool noMarkup = false;
    int32_t matrixCount = 0;
};
Instance* INSTANCE_BirthFromModel(int32_t unitID, const qel::Vector3& position, const qel::Vector3& rotation,
                                  const ObjectTrackerEntry* object, int32_t modelIndex,
                                  const ModelBirthOptions& options = {});
// Gives a model-born instance back: hidden, its physics destroyed and killed,
// so the destroy pass tears it down and returns the record to the pool (never
// while a pass walks the active list). Null and dead records are ignored.
void INSTANCE_ReleaseModelInstance(Instance* instance);
void INSTANCE_SetupClass(Instance* instance);
void INSTANCE_RunClassSetup(Instance* instance);
// The next unique id of spawned instances, and its reset (a new game).
uint32_t INSTANCE_NextSpawnedUniqueID();
void INSTANCE_ResetSpawnedUniqueIDs(uint32_t next);

// Birth watchers: 64 entries, each waiting for the birth of one intro unique id.
constexpr int32_t kBirthWatcherCount = 64;
using BirthWatcherCallback = void (*)(Instance* watcher, Instance* born, uintptr_t userData);
// False when the table is full (the registration is dropped).
bool INSTANCE_AddBirthWatcher(Instance* watcher, uint32_t awaitedID, BirthWatcherCallback callback,
                              uintptr_t userData);
// Calls and clears every entry whose watcher lives and awaits this instance's
// id; entries whose watcher died are freed.
void INSTANCE_NotifyBirthWatchers(Instance* instance);
// Calls `callback` (instance, the instance of `introId`, data) at once when
// that instance lives, else when it is born (a birth-watcher entry). False,
// with a diagnostic, when the table is full: the request is dropped.
bool INSTANCE_WhenIntroPresent(Instance* instance, uint32_t introId, BirthWatcherCallback callback, uintptr_t data);
void INSTANCE_ClearBirthWatchers();
// Clears the entries whose watcher is this instance (its tear-down).
void INSTANCE_ClearBirthWatchersOf(const Instance* watcher);

// Intro override handlers by block kind; called with the payload address.
using IntroOverrideHandler = void (*)(Instance* instance, const uint8_t* payload);
constexpr int32_t kIntroOverrideModelAndParts = 12;
constexpr int32_t kIntroOverrideModel = 16;
void INSTANCE_RegisterOverrideHandler(int32_t kind, IntroOverrideHandler handler);
// Registers kinds 12 and 16 (game initialisation).
void INSTANCE_RegisterDefaultOverrideHandlers();
void INSTANCE_ClearOverrideHandlers();
// The handler of the overrides block's kind; an unregistered kind does nothing.
void INSTANCE_ApplyIntroOverrides(Instance* instance);
// Payload of kinds 12 and 16: model index and the two values (0 keeps each).
void INSTANCE_ApplyModelOverrides(Instance* instance, const uint8_t* payload);
// Makes `modelIndex` the instance's model when the object has it (else
// nothing changes) and clears the collision words. The bone buffers are kept:
// they hold the count they were made with (boneCountOverride).
void INSTANCE_SelectModel(Instance* instance, int32_t modelIndex);
// Kind 12: model overrides, then the part mask the payload names at offset 44.
void INSTANCE_ApplyModelAndPartOverrides(Instance* instance, const uint8_t* payload);
// For k = 32 down to 1 the lowest remaining mask bit shows (1) or hides (0)
// part k mod 32: bit 0 drives part 0, bit j (1 to 31) part 32 - j.
void INSTANCE_ApplyPartMask(Instance* instance, uint32_t mask);
// Float to int as the script interpreter converts: NaN and values outside the
// int range give INT_MIN.
int32_t INSTANCE_FloatToInt(float value);
