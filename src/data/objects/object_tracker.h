// The object tracker: the 504 object definitions loaded or loading, each in a
// resource file of its own named after the object, requested by id and shared.
// ObjectSection (section type 11) keeps a definition's bytes in its entry and
// tears the object down when its last section reference goes.
//
// What a definition holds beyond its flags word belongs to the instance model;
// it plugs in through ObjectTrackerHooks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "data/objects/object_definition.h"
#include "data/res/resolve_section.h"

class ResolveObject;

constexpr int32_t kObjectTrackerSize = 504;
constexpr int32_t kObjectMaxRequirers = 16;

constexpr uint16_t kObjectStateFree = 0;
constexpr uint16_t kObjectStateLoading = 1;
constexpr uint16_t kObjectStateLoaded = 2;
// Set at exit for an object whose definition asks to be freed then.
constexpr uint16_t kObjectStateFreeing = 3;


struct ObjectTrackerEntry {
    ResolveObject* resolveObject = nullptr;
    const char* name = nullptr;
    void* objectData = nullptr;
    uint32_t dataSize = 0;       // bytes of the section in objectData (its block may be larger)
    int16_t objectId = 0;
    uint16_t state = kObjectStateFree;
    uint16_t sectionRefs = 0;
    int16_t requirerCount = 0;
    int16_t requirers[kObjectMaxRequirers] = {};
    // What the instance model fits once per object at its first birth (the pose
    // models); freed when the entry is.
    mutable std::shared_ptr<void> poseModels;
};

// What the instance model does with definitions. Every hook may be null.
struct ObjectTrackerHooks {
    // The object's section has loaded: the whole set-up, including naming the
    // entry and setting state 2 (ObjectTracker_MarkLoaded) and the well-known
    // table (ObjectTracker_StoreWellKnown). Without it the tracker does just
    // those two.
    void (*objectLoaded)(int32_t index) = nullptr;
    // The object goes away (runtime lists, effects, the notifier's event).
    void (*objectReleased)(int32_t index) = nullptr;
    // The ids the definition needs (its 0-ended list); none when null.
    void (*neededObjects)(const void* objectData, uint32_t size, std::vector<int32_t>* ids) = nullptr;
};
void SetObjectTrackerHooks(const ObjectTrackerHooks& hooks);

// Set when an object's section is released, cleared by the unit dumping that
// then drops the effects and particles of released objects.
bool ObjectTracker_ObjectsReleased();
void ObjectTracker_SetObjectsReleased(bool released);

ObjectTrackerEntry* ObjectTracker_GetEntry(int32_t index);
// Index of the entry in use (loading or loaded) with that id, or -1.
int32_t ObjectTracker_FindInUse(int32_t id);
// Names the entry from the object list, links the list to it, sets state 2 and
// logs "Loaded object: %s".
void ObjectTracker_MarkLoaded(int32_t index);
// Stores the entry's data in the well-known table row of its name, if any.
void ObjectTracker_StoreWellKnown(int32_t index);
// Empties every entry (start of streaming); object data is not freed.
void ObjectTracker_Clear();
// Points every tracked entry's name at the current object table and the table
// at the entries (after the object list was read again).
void ObjectTracker_Relink();
// Records `requirer` in `index`'s requirer list: once, and at most 16.
bool ObjectTracker_AddRequirer(int32_t index, int32_t requirer);
// The second flag word of a definition (kObjectFlag* bits, in its definition
// block); 0 without one.
uint32_t ObjectTracker_GetFlags(int32_t index);

// An instance of the entry's object keeps the object's resource file loaded:
// one more reference on the file the entry loaded. Nothing for an entry that
// is not the tracker's or that has no file of its own (its section came inside
// another object's file).
void ObjectTracker_AddUser(const ObjectTrackerEntry* entry);
// Gives that reference back; when it was the file's last, the file goes (and
// with it the object's sections) and the entry forgets it.
void ObjectTracker_ReleaseUser(const ObjectTrackerEntry* entry);

// The class name an object is looked up under: "physical" (flag bit 1), "enemy"
// (bit 2), "player" (bit 0), else its own name.
const char* ObjectClassName(uint32_t objectFlags, const char* ownName);

// Tracker index of `id`, loading "%s%s.res" (data root, name) when it is not
// tracked yet; with addRef an existing entry's file gains a reference. -1, with
// a diagnostic, for an id the object list does not name or a file that cannot
// be read. A full tracker is fatal ("Out of objecttracker space!").
int32_t STREAM_RequestObject(int32_t id, bool addRef);
// The entry of the object named `name`; an unknown name is fatal ("Unable to
// get ID for object: %s"). Null when the request fails.
ObjectTrackerEntry* STREAM_RequestObjectByName(const char* name);
// Drops one use of the entry tracking `id`.
int32_t STREAM_ReleaseObject(int32_t id);
void STREAM_DumpObject(int32_t id);
void DumpObjectTracker();
// Exit: for every entry in use, clears the kept bit of its definition's second
// flag word, marks the entry freeing when bit 0 of that word is set, and drops
// every reference its resource file still has (the file goes, and with its
// last reference the sections it brought). A second call finds nothing to do.
void ReleaseTrackedObjects();

// The 25 well-known objects, by name; their data once loaded.
constexpr int32_t kWellKnownObjectCount = 25;
const char* WellKnownObjectName(int32_t row);
// The row of the default effect object ("particle").
inline constexpr int32_t kDefaultEffectObjectWellKnownRow = 2;
void* WellKnownObjectData(int32_t row);
void ClearWellKnownObjects();

// Section type 11; the handle is the tracker index.
class ObjectSection : public ResolveSection {
public:
    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t index) override;
    uint32_t HandleResourceData(int32_t index, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void HandleResourceLoaded(int32_t index, const ResSectionRecord& record) override;
    void* GetBaseResourcePointer(int32_t index) override;
    uint32_t GetResourceSize(int32_t index) override;
    int32_t GetRefCount(int32_t index) override;
    int32_t FindResource(uint32_t id) override;
    void SetResolveObject(int32_t index, ResolveObject* object) override;
};

// Creates the object section and registers it as type 11 (and removes it again).
void RegisterObjectSection();
void UnregisterObjectSection();
