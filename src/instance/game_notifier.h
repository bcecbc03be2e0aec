// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once

#include <cstdint>

struct Instance;

// What the engine tells the game about its objects and instances. Every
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
