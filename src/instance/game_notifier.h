// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once
#include <cstdint>

struct Instance;
struct StreamUnit;

// What the engine tells the game about its instances and units. Every
// operation does nothing by default.
class IGameNotifier {
public:
    virtual ~IGameNotifier() = default;
    // An instance was set up from its object (after the created notice).
    virtual void OnInstanceInitialised(Instance*) {}
    // A record was just initialised from its object.
    virtual void OnInstanceCreated(Instance*) {}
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
};

// Installs the game's notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);
// The registered notifier (the default one when none was installed).
IGameNotifier* GetGameNotifier();
// Releases the instance model's global tables at shutdown.
void ReleaseInstanceModel();
