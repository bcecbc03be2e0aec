// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once

struct Instance;

// What the engine tells the game about its instances. Every operation does
// nothing by default.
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
};

// Installs the game's notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);
// The registered notifier (the default one when none was installed).
IGameNotifier* GetGameNotifier();
// Releases the instance model's global tables at shutdown.
void ReleaseInstanceModel();
