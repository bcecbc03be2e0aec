// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct StreamUnit;
struct LevelRecord;

// What the streaming, object loading and instance code tell the game, without
// knowing it. The base is the do-nothing default notifier: every event is
// ignored and the two questions answer false. Operations are in slot order.
class IGameNotifier {
public:
    virtual ~IGameNotifier() = default;
    // The game is reset.
    virtual void OnReset() {}
    // The level load has completed.
    virtual void OnLevelLoadCompleted() {}
    // Every unit whose parent differs from keep was dumped (with save).
    virtual void OnAllUnitsDumped(StreamUnit* /*keep*/, bool /*save*/) {}
    // A unit finished loading (after its markup was added).
    virtual void OnUnitLoaded(StreamUnit*) {}
    // A unit's data just became loaded.
    virtual void OnUnitDataLoaded(StreamUnit*) {}
    virtual void OnUnitDumped(StreamUnit*) {}
    // A unit is about to be dumped.
    virtual void OnUnitAboutToBeDumped(StreamUnit*) {}
    virtual void OnUnitDumpedWhileLoading(StreamUnit*) {}
    // An object definition was set up (its data, its tracker index), or goes
    // away (its data is freed right after).
    virtual void OnObjectLoaded(void* /*objectData*/, int32_t /*trackerIndex*/) {}
    virtual void OnObjectReleased(void* /*objectData*/, int32_t /*trackerIndex*/) {}
    // Offsets are {x, y, z}.
    virtual void OnWorldRelocated(const float* /*offset*/) {}
    virtual void OnUnitRelocated(StreamUnit*, const float* /*offset*/) {}
    // A level load starts.
    virtual void OnLevelLoadAndInit(LevelRecord*) {}
    // An instance of a relocated unit moved by the offset.
    virtual void OnInstanceTranslated(Instance*, const float* /*offset*/) {}
    // A level's main unit is in place (offset {x, y, z}) and the level opens.
    virtual void OnLevelLoadedWithStartData(const float* /*offset*/) {}
    // An intro was introduced switched off: true when the notifier switched
    // the instance (and its children) off itself.
    virtual bool ShouldSwitchOffIntroduced(Instance*) { return false; }
    // An instance was set up from its object (after the created notice).
    virtual void OnInstanceInitialised(Instance*) {}
    virtual void OnInstanceRemoved(Instance*) {}
    // After an active instance's per-frame process.
    virtual void OnInstanceProcessed(Instance*) {}
    // A record was just initialised from its object.
    virtual void OnInstanceCreated(Instance*) {}
    // The last notice of the initialisation from an object.
    virtual void OnInstanceBirthStep(Instance*) {}
    virtual bool AnswersQuery(void*) { return false; }
    // Object code hurts an instance; true when the damage was taken.
    virtual bool DamageInstance(Instance* /*target*/, Instance* /*source*/, int32_t, int32_t, float /*amount*/,
                                const qel::Vector3& /*vector*/, int32_t /*kind*/) {
        return false;
    }
    // The game is being saved: every instance and loaded unit has written its
    // saved record.
    virtual void OnGameSaving() {}
    // A collision primitive of `otherRoot` touched `selfInstance` (reported
    // for `self`, the actor or its answering instance): the primitive's sub
    // id, the contact and the primitive's material.
    virtual void OnPrimitiveContact(Instance* /*self*/, Instance* /*otherRoot*/, int32_t, Instance* /*selfInstance*/,
                                    float /*subId*/, const void* /*contact*/, int32_t /*material*/) {}
    // A unit signal was applied to an instance (the level, the signal record
    // and the word it was applied with); what it answers is the apply's result.
    virtual int32_t OnUnitSignal(Instance* /*instance*/, LevelRecord* /*level*/, const void* /*signal*/,
                                 int32_t /*word*/) {
        return 0;
    }
};

// The engine's default: ignores everything.
class DefaultGameNotifier final : public IGameNotifier {};

// Installs the game's notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);
// The installed notifier (the default one when none was installed).
IGameNotifier* GetGameNotifier();
// The instance model's teardown at shutdown: resets the registered global
// objects, then releases its global tables and globals, and the animation
// pools and job record its instances used.
void ReleaseInstanceModel();
