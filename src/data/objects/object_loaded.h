// What happens when an object definition's section has loaded: the runtime
// record built beside the tracker entry, the animation run tables, the pair
// table, the model checks, shared-resource rows, event-instruction count,
// requests for the objects it depends on, 13-bit ids and the notifier's event.
// Installed into the object tracker through its hooks. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "anim/anim_track.h"
#include "data/objects/object_definition.h"
#include "render/backend/model.h"

struct AnimationData;
struct Instance;

// One run of equal values of a remap list over the animation indices.
struct ObjectAnimRun {
    float value;
    int32_t first;
    int32_t last;
};

// One pair of the definition, with room for what the users of the pair write.
struct ObjectPairRecord {
    int32_t first;
    int32_t second;
    uint8_t state[20];
};
static_assert(sizeof(ObjectPairRecord) == 28);
// Clears what the users of a pair write: its first 17 bytes (the two ids and
// the first nine state bytes) go to 0; the rest is left as it is.
void ObjectPairRecord_Clear(ObjectPairRecord* record);

// Memory-only record of a loaded object (per tracker index).
struct ObjectRuntime {
    bool valid = false;
    int32_t trackerIndex = -1;
    const char* name = nullptr;
    ObjectDefinition* definition = nullptr;
    ObjectFamilyHeader* familyData = nullptr;
    std::vector<ObjectModelHeader*> models;   // an empty slot holds the default model
    const ObjectAnimEntry* anims = nullptr;
    int32_t animCount = 0;
    // Per remap list: the runs, ended by {0, -1, -1}.
    std::vector<std::vector<ObjectAnimRun>> runTables;
    int16_t* sharedRows = nullptr;            // shared-resource rows (-1: none) once loaded
    int32_t sharedRowCount = 0;
    const uint16_t* events = nullptr;
    int32_t eventCount = 0;                   // instructions before the end word
    const uint16_t* dependencies = nullptr;
    // The dependency ids as loaded (later steps may rewrite words the list shares).
    std::vector<uint16_t> dependencyIds;
    int32_t scale[2] = {};
    uint8_t options[3] = {};
    int16_t value16 = 0;
    int32_t value32 = 0;
    int32_t slots[3] = {-1, -1, -1};
    std::vector<ObjectPairRecord> pairs;
    int32_t classIndex = -1;
    // Per model slot: the skeleton its segment table gives (segment count 0
    // for a model without one), what processors pose when no drawn model
    // brings its own.
    std::vector<std::vector<ModelSegment>> skeletonSegments;
    std::vector<Model> skeletons;
};

// The runtime record of a tracker index; null when that entry has none.
ObjectRuntime* OBJECT_GetRuntime(int32_t trackerIndex);

// The skeleton of model slot `modelIndex` of a loaded object from its segment
// table; null when the slot has none.
const Model* OBJECT_GetSkeleton(int32_t trackerIndex, int32_t modelIndex);

// The model an empty model slot takes.
ObjectModelHeader* OBJECT_GetDefaultModel();

// The most runs any remap list built so far.
int32_t OBJECT_GetMaxAnimRuns();
// The global animation-id map (from "globalaniminfo"'s animation table), filled
// the first time an object with remap lists loads after it.
const std::vector<int32_t>& OBJECT_GetGlobalAnimIdMap();
// The data of the held "globalaniminfo" entry once it is loaded; null before.
const void* OBJECT_GetGlobalAnimInfo();

// The animation of entry `entry` of the object's animation list; null when the
// entry is out of range or not loaded.
const AnimationData* OBJECT_GetAnim(const ObjectDefinition* object, int32_t entry);
// The event list of that entry, bounded by the end of the object's
// `objectSize` bytes; empty when it has none.
AnimEventList OBJECT_GetAnimEvents(const ObjectDefinition* object, uint32_t objectSize, int32_t entry);
// The same for a loaded object, bounded by its tracker entry's size; empty for
// data the tracker does not hold.
AnimEventList OBJECT_GetLoadedAnimEvents(const ObjectDefinition* object, int32_t entry);
// Request `index` of `animObject`'s request table (null: the instance's
// object's); null when the index is negative or past the table.
const AnimRequest* OBJECT_GetAnimRequest(const Instance* instance, const ObjectDefinition* animObject, int32_t index);
// Compiled program `index` of the object's program table (null object: the
// instance's), or null past the table.
const struct AnimProgramHeader* OBJECT_GetAnimProgram(const Instance* instance, const ObjectDefinition* animObject,
                                                      int32_t index);
// Range list `index` of the range-list table of the instance's object; null
// for a negative index, one past the table or an empty slot.
const AnimBoneRange* OBJECT_GetAnimRangeList(const Instance* instance, int32_t index);

// The object-class table's lookup, installed by the instance model: the row
// whose name equals className ignoring case, or -1. Without it every object
// loads without a class.
using ObjectClassLookup = int32_t (*)(const char* className);
void OBJECT_SetClassLookup(ObjectClassLookup lookup);
// The class row kept when the object loaded ("physical", "enemy", "player" by
// its flag bits, else its own name); -1 for none or an index without a loaded
// object.
int32_t OBJECT_GetClassIndex(int32_t trackerIndex);

// The object-loaded operation for tracker index `index` (normally run by the
// object section through the installed hook).
void OBJECT_Loaded(int32_t index);

// Installs the object-loaded, object-released and needed-objects hooks into the
// object tracker; forgets the held "globalaniminfo" entry and the map.
void STREAM_InstallObjectHooks();

// Where a definition that cannot be right goes: the message names the object.
// The default ends the game through the fatal path; a handler that returns (tests,
// fuzzing) leaves the object unset-up, in state 1 (loading).
using ObjectLoadFailureHandler = void (*)(const char* message);
void SetObjectLoadFailureHandler(ObjectLoadFailureHandler handler);
