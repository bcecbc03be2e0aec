/*
 * Gives triggers, checkpoints, generators and water volumes placed in a level their script side.
 * PLACED_RegisterNativeClasses registers a factory for each script class; the type it makes binds
 * the native functions by index, caches the class's events and creates the objects. A native finds
 * the instance or spawner state behind its script object, then changes a flag word, calls the
 * spawner or posts a message. Trigger objects also enter a fixed table when they start and leave
 * it when they stop or are destroyed, and the TRIGGER_ accessors let other code walk those tables.
 * In the other direction, hooks from the spawner and the water code raise script events.
 */
#include "game/markup/placed_scripts.h"

#include <cmath>
#include <cstring>

#include "ai/sensors.h"
#include "core/containers/scratch.h"
#include "game/markup/trigger_processing.h"
#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "game/markup/enemy_occupancy_map.h"
#include "objects/small/spawner.h"
#include "instance/messages/trigger_watchers.h"
#include "objects/water/water_volume.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/native_classes.h"

namespace qel {

namespace {

// Both tables are packed: entries from 0 up to the count are in use. They do not own the objects,
// so an object must take itself out before its memory goes.
NsTriggerPlaneBase* s_planes[kTriggerRegistryCapacity];
int32_t s_planeCount = 0;
NsTriggerVolumeBase* s_volumes[kTriggerRegistryCapacity];
int32_t s_volumeCount = 0;

// Filled by each type's Bind. A cached event is later raised by its position in the list given
// there and not by its event number: the water type caches {5}, so its event 5 is raised as entry
// 0.
ScriptEventCache s_planeEvents;
ScriptEventCache s_volumeEvents;
ScriptEventCache s_checkpointEvents;
ScriptEventCache s_waterEvents;
ScriptEventCache s_generatorEvents;

// Adding an object twice leaves one entry, so a repeated start does no harm. When the table is
// full the object is left out without a message, and walks over the table will not meet it.
template <class T>
void Register(T** table, int32_t& count, T* object) {
    for (int32_t i = 0; i < count; ++i)
        if (table[i] == object) return;
    if (count >= kTriggerRegistryCapacity) return;
    table[count++] = object;
}

// Fills the gap with the last entry, so removal is quick but changes the order: A, B, C, D without
// B becomes A, D, C. A walk that removes objects as it goes can therefore miss the one that was
// moved. An object that is not in the table is ignored.
template <class T>
void Unregister(T** table, int32_t& count, T* object) {
    for (int32_t i = 0; i < count; ++i) {
        if (table[i] != object) continue;
        table[i] = table[--count];
        // Also right when the removed object was the last one: it is first copied onto itself and
        // then cleared.
        table[count] = nullptr;
        return;
    }
}

// The watched list and flag word of either trigger class.
struct TriggerParts {
    // The two pointers lead into the script object, so natives change it directly through them,
    // and the parts must not be kept longer than the object.
    uint32_t* flags = nullptr;
    InstanceWatcherNode** watched = nullptr;
    Instance* instance = nullptr;
    bool volume = false;
};
// The trigger natives are shared by two classes that have no common trigger base here, so the
// class is found at run time. An object of neither class yields null pointers, which the callers
// test.
TriggerParts Parts(ScriptObject* self) {
    if (auto* plane = dynamic_cast<NsTriggerPlaneBase*>(self))
        return TriggerParts{&plane->m_flags, &plane->m_watched, plane->m_instance, false};
    if (auto* volume = dynamic_cast<NsTriggerVolumeBase*>(self))
        return TriggerParts{&volume->m_flags, &volume->m_watched, volume->m_instance, true};
    return TriggerParts{};
}

ScriptObject* ArgObject(int32_t argc, const uint32_t* args, int32_t i) {
    return static_cast<ScriptObject*>(ArgRef<GCObject>(argc, args, i));
}

// Accepts a null word, so a native can pass on the result of Parts without testing it first. The
// other bits in the word keep their values.
void SetBit(uint32_t* flags, uint32_t bit, bool on) {
    if (flags == nullptr) return;
    *flags = on ? (*flags | bit) : (*flags & ~bit);
}

// Null has two causes: the script object is of another class, or it is not bound to an instance.
Instance* BoundInstance(ScriptObject* self) {
    auto* object = dynamic_cast<NsInstance*>(self);
    return object != nullptr ? object->m_instance : nullptr;
}

// The number of the marker with that id among the instance's current unit's
// level markers.
bool FindMarkerNumber(const Instance* instance, int32_t id, int16_t& number) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    // Fails when the unit cannot be found, has no level or has no markers. On failure the number
    // is left as it was, so callers must go by the return value.
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull()) return false;
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    const LevelMarker* markers = block.markers.Get();
    // The null test in the loop condition ends the search at once if a count comes without an
    // array. If ids repeat, the first match wins.
    for (uint32_t i = 0; markers != nullptr && i < block.markerCount; ++i) {
        if (markers[i].id != id) continue;
        number = markers[i].number;
        return true;
    }
    return false;
}

// A marker argument: the address of the value, whose first word is its id.
const int32_t* MarkerArg(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<int32_t>(argc, args, i); }

// A message carries a single word of data, so several values are copied into scratch memory and
// the address is sent. The source may therefore be a local array of the caller. The receiver must
// not free the record, which belongs to the scratch ring.
void PostWords(Instance* instance, int32_t message, const int32_t* words, int32_t count) {
    auto* record = static_cast<int32_t*>(ScratchRing_Alloc(sizeof(int32_t) * static_cast<size_t>(count)));
    // Without scratch memory the message is dropped silently.
    if (record == nullptr) return;
    std::memcpy(record, words, sizeof(int32_t) * static_cast<size_t>(count));
    INSTANCE_PostMessage(instance, message, reinterpret_cast<uintptr_t>(record));
}

// Message 436's record: the volume reads the strength as a float.
void PostCurrent(Instance* instance, int16_t a, int16_t b, int32_t speed) {
    struct CurrentRecord {
        int16_t a;
        int16_t b;
        float strength;
    };
    // The record is passed as a bare address, so its layout is the agreement with the receiver:
    // two 16-bit numbers and a 4-byte float, with no padding.
    static_assert(sizeof(CurrentRecord) == 8);
    auto* record = static_cast<CurrentRecord*>(ScratchRing_Alloc(sizeof(CurrentRecord)));
    if (record == nullptr) return;
    *record = CurrentRecord{a, b, static_cast<float>(speed)};
    INSTANCE_PostMessage(instance, kMessageWaterCurrent, reinterpret_cast<uintptr_t>(record));
}

// Native types: the object, its proxy, its natives by index and its events.
class NsTriggerPlaneBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override {
        // Its own rows only: the game-base rows and events stay the
        // game-base type's.
        NativeScriptType::Bind(type);
        BindNatives(TriggerNatives());
        // Natives and events of a class share one run of numbers without overlap: here the natives
        // take 0 to 5 and the events begin at 6.
        s_planeEvents.Cache(type, {6, 7});
        return true;
    }
    // Public and static so that the volume type can bind the same rows. Both trigger classes thus
    // answer to the same indices, and the functions tell the classes apart through Parts.
    static std::vector<std::pair<uint32_t, uint32_t>> TriggerNatives() {
        return {{0, RegisterNativeFunction(NsTriggerBase_StartTrackingInstance)},
                {1, RegisterNativeFunction(NsTriggerBase_StopTrackingInstance)},
                {2, RegisterNativeFunction(NsTriggerBase_SetEnabled)},
                {3, RegisterNativeFunction(NsTriggerBase_IsEnabled)},
                {4, RegisterNativeFunction(NsTriggerBase_SetPlayersTrigger)},
                {5, RegisterNativeFunction(NsTriggerBase_DoPlayersTrigger)}};
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsTriggerPlaneBase(type); }
};

class NsTriggerVolumeBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override {
        // Its own rows only: the game-base rows and events stay the
        // game-base type's.
        NativeScriptType::Bind(type);
        BindNatives(NsTriggerPlaneBaseType::TriggerNatives());
        // The numbers have gaps, so a position cannot be worked out with one fixed offset: event
        // 14 is entry 8, event 16 is entry 9 and event 23 is entry 14. Inserting a number in the
        // middle shifts the entries behind it for code that raises them by position.
        s_volumeEvents.Cache(type, {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 23});
        return true;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsTriggerVolumeBase(type); }
};

class NsCheckpointBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override {
        // Its own rows only: the game-base rows and events stay the
        // game-base type's.
        NativeScriptType::Bind(type);
        // The only native has index 3 because 0 to 2 are the events cached below.
        BindNatives({{3, RegisterNativeFunction(NsCheckpointBase_CheckpointReached)}});
        s_checkpointEvents.Cache(type, {0, 1, 2});
        return true;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsCheckpointBase(type); }
};

class NsGeneratorBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override {
        // Its own rows only: the game-base rows and events stay the
        // game-base type's.
        NativeScriptType::Bind(type);
        // The indices start at 1, since 0 is the event raised by GENERATOR_NotifySpawned.
        BindNatives({{1, RegisterNativeFunction(NsGeneratorBase_Spawn)},
                     {2, RegisterNativeFunction(NsGeneratorBase_SpawnByKey)},
                     {3, RegisterNativeFunction(NsGeneratorBase_Enable)},
                     {4, RegisterNativeFunction(NsGeneratorBase_Disable)},
                     {5, RegisterNativeFunction(NsGeneratorBase_KillAll)},
                     {6, RegisterNativeFunction(NsGeneratorBase_Reset)},
                     {7, RegisterNativeFunction(NsGeneratorBase_GetSpawnedCount)},
                     {8, RegisterNativeFunction(NsGeneratorBase_GetSpawned)}});
        s_generatorEvents.Cache(type, {0});
        return true;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsGeneratorBase(type); }
};

// The spawner state of the generator object's bound instance, or null.
SpawnerState* GeneratorState(ScriptObject* self) {
    // For a script object of another class the result is null, which turns the generator natives
    // below into no-ops or makes them answer 0 or null.
    auto* generator = dynamic_cast<NsGeneratorBase*>(self);
    return generator != nullptr ? SPAWNER_GetState(generator->m_instance) : nullptr;
}

// Installed as a hook for the instance code. Without an occupancy map there is nothing to update;
// otherwise the record's three values are set to 0.
void SetOccupancyValues(int32_t birthUnitId, int32_t id) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->SetRecordValues(birthUnitId, id, 0.0f, 0.0f, 0.0f);
}

class NsWaterVolumeBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override {
        // Its own rows only: the game-base rows and events stay the
        // game-base type's.
        NativeScriptType::Bind(type);
        BindNatives({{0, RegisterNativeFunction(NsWaterVolumeBase_SetWaterCurrent)},
                     {1, RegisterNativeFunction(NsWaterVolumeBase_SetWaterDepth)},
                     {2, RegisterNativeFunction(NsWaterVolumeBase_SetWaterLevelToMarker)},
                     {3, RegisterNativeFunction(NsWaterVolumeBase_SetWaterCurrentSpeed)},
                     {4, RegisterNativeFunction(NsWaterVolumeBase_GetWaterDepth)}});
        s_waterEvents.Cache(type, {5});
        return true;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsWaterVolumeBase(type); }
};

// Makes a factory with the plain function signature that registration takes. The new type belongs
// to the caller.
template <class T>
NativeScriptType* Make(const NativeTypeRow& row) {
    return new T(row.package, row.name);
}

}  // namespace

// ---- triggers ----

NsTriggerPlaneBase::~NsTriggerPlaneBase() {
    // Repeats the clean-up of StopObject, so an object destroyed without being stopped does not
    // stay in the table as a dangling pointer. After a normal stop, Unregister finds nothing to
    // remove.
    Unregister(s_planes, s_planeCount, this);
    WATCHERS_ReleaseAll(&m_watched);
}

// A trigger-shape override from the level data wins. Otherwise the instance's scale serves as the
// half extents, and the kind, gate and radius keep their defaults. A null instance gives a default
// shape.
TriggerShape TRIGGER_ShapeOf(const Instance* instance) {
    TriggerShape shape;
    if (instance == nullptr) return shape;
    const auto* block = static_cast<const IntroOverrides*>(instance->overrides);
    if (block != nullptr && block->kind == kIntroOverrideTriggerShape) {
        // The override's kind, tested above, is what makes this cast valid: the shape data begins
        // at the address of the payload field.
        const auto* data = reinterpret_cast<const IntroTriggerShape*>(&block->payload);
        shape.kind = data->kind;
        shape.gate = data->gate;
        // Negative sizes, as from mirrored placement, become positive: -2, 1, 3 gives 2, 1, 3. A
        // negative half extent would leave an inside test with an empty range.
        for (int k = 0; k < 3; ++k) shape.halfExtents[k] = std::fabs(data->halfExtents[k]);
        shape.radius = std::fabs(data->radius);
        return shape;
    }
    shape.halfExtents[0] = std::fabs(instance->scale.x);
    shape.halfExtents[1] = std::fabs(instance->scale.y);
    shape.halfExtents[2] = std::fabs(instance->scale.z);
    return shape;
}

void NsTriggerPlaneBase::StartObject() {
    // Read at the start, so the instance's overrides and scale must already be set by then.
    m_shape = TRIGGER_ShapeOf(m_instance);
    if (m_instance != nullptr) m_instance->queryHandler = &INSTANCE_DefaultQueryWithTag;
    Register(s_planes, s_planeCount, this);
    // The base start comes last, so anything it runs already finds the shape, the handler and the
    // table entry in place.
    NsInstance::StartObject();
}

void NsTriggerPlaneBase::StopObject() {
    Unregister(s_planes, s_planeCount, this);
    WATCHERS_ReleaseAll(&m_watched);
    // The base stop comes last, after the trigger has left the table and let its watched instances
    // go.
    NsInstance::StopObject();
}

NsTriggerVolumeBase::~NsTriggerVolumeBase() {
    Unregister(s_volumes, s_volumeCount, this);
    WATCHERS_ReleaseAll(&m_watched);
}

void NsTriggerVolumeBase::StartObject() {
    m_shape = TRIGGER_ShapeOf(m_instance);
    if (m_instance != nullptr) {
        m_instance->queryHandler = &INSTANCE_DefaultQueryWithTag;
        // Volumes get a message handler in addition to the query handler that planes also receive.
        // It is how they learn that they need a refresh.
        m_instance->messageHandler = &TRIGGER_VolumeMessageFilter;
    }
    Register(s_volumes, s_volumeCount, this);
    NsInstance::StartObject();
}

void NsTriggerVolumeBase::StopObject() {
    WATCHERS_ReleaseAll(&m_watched);
    Unregister(s_volumes, s_volumeCount, this);
    NsInstance::StopObject();
}

int32_t TRIGGER_PlaneCount() { return s_planeCount; }
// An index outside the used part gives null, so a caller that holds an old index must test the
// result.
NsTriggerPlaneBase* TRIGGER_PlaneAt(int32_t i) { return i >= 0 && i < s_planeCount ? s_planes[i] : nullptr; }
int32_t TRIGGER_VolumeCount() { return s_volumeCount; }
NsTriggerVolumeBase* TRIGGER_VolumeAt(int32_t i) { return i >= 0 && i < s_volumeCount ? s_volumes[i] : nullptr; }

uintptr_t TRIGGER_VolumeMessageFilter(Instance* instance, int32_t message, uintptr_t) {
    // Two message numbers matter here. Every path returns 0, so the sender cannot tell from the
    // result whether a volume was marked.
    if (message != 41 && message != 42) return 0;
    // The volume is found by its instance in the table, so only one that has been started and
    // registered can be marked. The mark just sets a field; the work is left to whoever reads it.
    for (int32_t i = 0; i < s_volumeCount; ++i)
        if (s_volumes[i]->m_instance == instance) s_volumes[i]->m_refresh = 1;
    return 0;
}

void NsTriggerBase_StartTrackingInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const TriggerParts parts = Parts(self);
    if (parts.watched == nullptr) return;
    // Success ends the function here. What follows only writes a failure to the script log, and
    // the script itself is not told.
    if (WATCHERS_Track(parts.watched, ArgObject(argc, args, 0))) return;
    const uint32_t id = parts.instance != nullptr ? parts.instance->introUniqueID : 0;
    if (parts.volume)
        QEL_DPRINTF(g_dcScriptLog, "%u\n", id);
    else
        QEL_DPRINTF(g_dcScriptLog, "%u: StartTrackingInstance failed!\n", id);
}

void NsTriggerBase_StopTrackingInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const TriggerParts parts = Parts(self);
    if (parts.watched != nullptr) WATCHERS_Untrack(parts.watched, ArgObject(argc, args, 0));
}

void NsTriggerBase_SetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The enabled and players bits share one word, so each setter changes its own bit and keeps
    // the other.
    SetBit(Parts(self).flags, kTriggerEnabled, ArgB(argc, args, 0));
}

void NsTriggerBase_IsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const uint32_t* flags = Parts(self).flags;
    // An object that is neither a plane nor a volume answers false rather than leaving the result
    // unset.
    ResultB(result, flags != nullptr && (*flags & kTriggerEnabled) != 0);
}

void NsTriggerBase_SetPlayersTrigger(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SetBit(Parts(self).flags, kTriggerPlayers, ArgB(argc, args, 0));
}

void NsTriggerBase_DoPlayersTrigger(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const uint32_t* flags = Parts(self).flags;
    ResultB(result, flags != nullptr && (*flags & kTriggerPlayers) != 0);
}

// ---- checkpoint ----

void NsCheckpointBase_CheckpointReached(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Only posts a message; the checkpoint's reaction happens in whatever handles it. An unbound
    // object does nothing.
    if (Instance* instance = BoundInstance(self)) INSTANCE_PostMessage(instance, kMessageCheckpointReached, 1);
}

// ---- generator ----

void NsGeneratorBase::Reset() {
    if (SpawnerState* state = SPAWNER_GetState(m_instance)) state->Reset();
}

void NsGeneratorBase_Spawn(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // -1 fills the place where SpawnByKey passes a key.
    if (SpawnerState* state = GeneratorState(self)) state->Spawn(ArgI(argc, args, 0), -1);
}

void NsGeneratorBase_SpawnByKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The arguments are swapped on purpose: the script gives the key first, while
    // SpawnerState::Spawn takes it second. A script call with (7, 2) becomes Spawn(2, 7).
    if (SpawnerState* state = GeneratorState(self)) state->Spawn(ArgI(argc, args, 1), ArgI(argc, args, 0));
}

void NsGeneratorBase_Enable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SpawnerState* state = GeneratorState(self)) state->Enable();
}

void NsGeneratorBase_Disable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SpawnerState* state = GeneratorState(self)) state->Disable();
}

void NsGeneratorBase_KillAll(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SpawnerState* state = GeneratorState(self)) state->KillAll();
}

void NsGeneratorBase_Reset(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* generator = dynamic_cast<NsGeneratorBase*>(self)) generator->Reset();
}

void NsGeneratorBase_GetSpawnedCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SpawnerState* state = GeneratorState(self);
    // Without a spawner state the answer is 0, the same as for a generator with nothing alive.
    ResultI(result, state != nullptr ? state->LiveCount() : 0);
}

void NsGeneratorBase_GetSpawned(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const SpawnerState* state = GeneratorState(self);
    // A negative index is outside the list as much as one past its end.
    Instance* spawned = state != nullptr ? state->SpawnedAt(ArgI(argc, args, 0)) : nullptr;
    ScriptObject* object = spawned != nullptr ? spawned->scriptObject : nullptr;
    // While the collector is marking, an object that gets a new reference must be shaded, or the
    // running mark could miss it and free it while the script still holds it.
    if (object != nullptr && GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(object);
    // The result may be null when there is nowhere to store it. If no instance was found, or it
    // has no script object, a null reference is stored.
    if (!result.IsNull())
        StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}

// Called by the spawner through the hook set at registration. Instances whose script object is not
// a generator are ignored, because the cached event belongs to that class alone.
void GENERATOR_NotifySpawned(Instance* generator, Instance* spawned) {
    if (generator == nullptr || dynamic_cast<NsGeneratorBase*>(generator->scriptObject) == nullptr) return;
    // The spawned object is passed as its arena offset. 0 stands for none, and the event is still
    // raised in that case.
    const uint32_t arg = spawned != nullptr && spawned->scriptObject != nullptr
                             ? ArenaOffsetOf(static_cast<GCObject*>(spawned->scriptObject))
                             : 0;
    RaiseScriptEvent(generator->scriptObject, s_generatorEvents, 0, 1, &arg);
}

// ---- water volume ----

int32_t WATER_ScriptToInternal(float value) {
    // Adding 0.5 before the cast rounds positive values to the nearest whole number: 10 gives
    // 31.605, then 32.105, then 32. The cast cuts towards zero, so negative values come out
    // differently: -10 gives -31.105 and then -31.
    return static_cast<int32_t>(value * 3.1605000495910645f + 0.5f);
}

void NsWaterVolumeBase_SetWaterCurrent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = BoundInstance(self);
    const int32_t* a = MarkerArg(argc, args, 0);
    const int32_t* b = MarkerArg(argc, args, 1);
    // With neither marker given the call is ignored quietly. With just one given, the test below
    // reports the problem in the log.
    if (instance == nullptr || (a == nullptr && b == nullptr)) return;
    int16_t numberA = 0, numberB = 0;
    // The null tests stand before the look-ups, so neither address is read while it is null. Both
    // ids must be found in the instance's current unit, or no message is sent.
    if (a == nullptr || b == nullptr || !FindMarkerNumber(instance, *a, numberA) ||
        !FindMarkerNumber(instance, *b, numberB)) {
        QEL_DPRINTF(g_dcScriptLog,
                    " SetWaterCurrent: Problem with supplied markers, please make sure they exist in the unit. \n");
        return;
    }
    // The script's whole number is converted and rounded: 100 becomes 316.55 and then 316, which
    // PostCurrent stores as the float 316.0.
    PostCurrent(instance, numberA, numberB, WATER_ScriptToInternal(static_cast<float>(ArgI(argc, args, 2))));
}

void NsWaterVolumeBase_SetWaterDepth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = BoundInstance(self);
    if (instance == nullptr) return;
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    // The limits below come from this data, so without it the request is given up rather than sent
    // unchecked.
    if (data == nullptr) {
        QEL_DPRINTF(g_dcScriptLog, "SetWaterDepth: Instance of intro id %i was missing WaterVolumeData!\n",
                    static_cast<int32_t>(instance->introUniqueID));
        return;
    }
    int32_t d = WATER_ScriptToInternal(static_cast<float>(ArgI(argc, args, 0)));
    // The test works on the converted value: -1 becomes -2.66, is cut to -2 and is then raised to
    // 0.
    if (d < 0) {
        QEL_DPRINTF(g_dcScriptLog, " SetWaterDepth: depth supplied was below the water's bottom value, using "
                                   "water's bottom value as depth. \n");
        d = 0;
    }
    // The depth counts from the volume's base. With a base at 100 and a top at 400, a script depth
    // of 100 converts to 316, reaches 416 and is reduced to 300.
    if (data->topZ < static_cast<float>(d) + data->baseZ) {
        QEL_DPRINTF(g_dcScriptLog, " SetWaterDepth: depth supplied was above the water's top value, using "
                                   "water's top value as depth. \n");
        // The cast drops any fraction, so for a positive range the reduced depth does not go above
        // the top.
        d = static_cast<int32_t>(data->topZ - data->baseZ);
    }
    // The first word tells the receiver how to read the second: 2 goes with a depth, and 3, used
    // by SetWaterLevelToMarker, goes with a marker number. The third is the script's second
    // argument, converted.
    const int32_t words[3] = {2, d, WATER_ScriptToInternal(static_cast<float>(ArgI(argc, args, 1)))};
    PostWords(instance, kMessageWaterLevel, words, 3);
}

void NsWaterVolumeBase_SetWaterLevelToMarker(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = BoundInstance(self);
    if (instance == nullptr) return;
    const int32_t* marker = MarkerArg(argc, args, 0);
    int16_t number = 0;
    // Unlike SetWaterDepth, this needs no volume data here, because the height is given by a
    // marker and no limit is applied.
    if (marker == nullptr || !FindMarkerNumber(instance, *marker, number)) {
        QEL_DPRINTF(g_dcScriptLog,
                    " SetWaterLevelToMarker: Problem with supplied marker, please make sure it exists in the unit. \n");
        return;
    }
    // The marker number is an identifier and is sent unconverted; only the third word is scaled.
    const int32_t words[3] = {3, number, WATER_ScriptToInternal(static_cast<float>(ArgI(argc, args, 1)))};
    PostWords(instance, kMessageWaterLevel, words, 3);
}

void NsWaterVolumeBase_SetWaterCurrentSpeed(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Sends the same record as SetWaterCurrent, with -1 in place of both marker numbers because
    // the script supplies only a speed.
    if (Instance* instance = BoundInstance(self))
        PostCurrent(instance, -1, -1, WATER_ScriptToInternal(static_cast<float>(ArgI(argc, args, 0))));
}

void NsWaterVolumeBase_GetWaterDepth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* instance = BoundInstance(self);
    // A result is written on every path, so the script does not read a leftover value.
    if (instance == nullptr) {
        ResultF(result, 0.0f);
        return;
    }
    const WaterVolumeData* data = WATER_GetVolumeData(instance);
    if (data == nullptr) {
        QEL_DPRINTF(g_dcScriptLog,
                    "GetWaterDepth: Instance of intro id %i was missing WaterVolumeData!  Unable to retrieve water "
                    "depth \n",
                    static_cast<int32_t>(instance->introUniqueID));
        ResultF(result, 0.0f);
        return;
    }
    // The factor is the inverse of the one in WATER_ScriptToInternal. Rounding on the way in
    // remains visible: a depth of 10 is stored as 32 and reads back as 10.125. The value follows
    // the present surface, not a level requested earlier.
    ResultF(result, (data->surfaceZ - data->baseZ) * 0.31640562415122986f);
}

namespace {
// The level-reached event of a water volume's script (event 5 of its type).
void RaiseLevelReached(Instance* volume) {
    // The hook can be called for a volume without a script of this class; the cast filters those
    // out, and a null script object fails it too.
    if (volume == nullptr || dynamic_cast<NsWaterVolumeBase*>(volume->scriptObject) == nullptr) return;
    RaiseScriptEvent(volume->scriptObject, s_waterEvents, 0, 0, nullptr);
}
}  // namespace

// Has to run before scripts that use these class names are loaded, since the factories are looked
// up by name. It also installs the hooks through which the water, spawner, instance and sensor
// code call into this layer without depending on it.
void PLACED_RegisterNativeClasses() {
    WATER_SetLevelReachedHook(&RaiseLevelReached);
    RegisterNativeClassFactory("NsTriggerPlaneBase", &Make<NsTriggerPlaneBaseType>);
    RegisterNativeClassFactory("NsTriggerVolumeBase", &Make<NsTriggerVolumeBaseType>);
    RegisterNativeClassFactory("NsCheckpointBase", &Make<NsCheckpointBaseType>);
    RegisterNativeClassFactory("NsWaterVolumeBase", &Make<NsWaterVolumeBaseType>);
    RegisterNativeClassFactory("NsGeneratorBase", &Make<NsGeneratorBaseType>);
    SPAWNER_SetSpawnedHook(&GENERATOR_NotifySpawned);
    INSTANCE_SetOccupancyValuesHook(&SetOccupancyValues);
    // Lets the sensor code run the trigger pass, which works on the triggers registered in the
    // tables above.
    SENSORS_SetTriggerPass(&ProcessTriggers);
}

// These return references to the caches above, so a caller sees what Bind has filled in, even if
// it fetched the reference before the type was bound.
const ScriptEventCache& NsTriggerPlaneBase_Events() { return s_planeEvents; }
const ScriptEventCache& NsCheckpointBase_Events() { return s_checkpointEvents; }
const ScriptEventCache& NsTriggerVolumeBase_Events() { return s_volumeEvents; }

}  // namespace qel
