// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once
#include <cstdint>

struct Instance;
struct StreamUnit;

// What the engine tells the game about its objects, instances and units.
// Every operation does nothing by default.
class IGameNotifier {
public:
    virtual ~IGameNotifier() = default;
    // Every instance and loaded unit has just written its saved record.
    virtual void OnSaving() {}
    // An instance was set up from its object (after the created notice).
    virtual void OnInstanceInitialised(Instance*) {}
    // A record was just initialised from its object.
    virtual void OnInstanceCreated(Instance*) {}
    // An intro introduced switched off: true when the notifier switched the
    // instance (and its children) off itself.
    virtual bool OnInstanceSwitchedOff(Instance*) { return false; }
    // The instance is being torn down.
    virtual void OnInstanceRemoved(Instance*) {}
    // The last notice of the initialisation from an object.
    virtual void OnInstanceBirthStep(Instance*) {}
    // A unit's load-end steps: after it is marked loaded, and after it is set up.
    virtual void UnitLoaded(StreamUnit*) {}
    virtual void UnitSetUp(StreamUnit*) {}
    virtual void UnitAboutToBeDumped(StreamUnit*) {}
    virtual void UnitDumped(StreamUnit*) {}
    virtual void UnitDumpedWhileLoading(StreamUnit*) {}
    virtual void AllUnitsDumped(StreamUnit* /*keep*/, bool /*save*/) {}
    // Offsets are {x, y, z}.
    virtual void UnitRelocated(StreamUnit*, const float* /*offset*/) {}
    virtual void InstanceRelocated(Instance*, const float* /*offset*/) {}
    virtual void WorldRelocated(const float* /*offset*/) {}
    // A level's main unit is in place (offset {x, y, z}), and the level is open
    // for play.
    virtual void LevelLoadedWithStartData(const float* /*offset*/) {}
    virtual void LevelLoadCompleted() {}
    // The frame's process pass visited the instance.
    virtual void OnInstanceProcessed(Instance*) {}
    // An object definition has been set up (its data, its tracker index).
    virtual void ObjectLoaded(void* /*objectData*/, int32_t /*trackerIndex*/) {}
    // An object definition goes away; its data is freed right after.
    virtual void ObjectReleased(void* /*objectData*/, int32_t /*trackerIndex*/) {}
};

// Installs the game's notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);
// The registered notifier (the default one when none was installed).
IGameNotifier* GetGameNotifier();
// Releases the instance model's global tables at shutdown.
void ReleaseInstanceModel();
