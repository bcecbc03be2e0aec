// The script manager: owner of the script virtual machine's global state (the
// packages of loaded types, the registry of native types, the running threads
// and the live objects). Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/containers/rc_object.h"
#include "script/gc_handle.h"

namespace qel {

class DefaultNativeScript;
class DefaultNativeType;
class NativeBuiltIn;
class NativeScriptType;
class Package;
class ScriptDtpStructRef;
class ScriptObject;
class ScriptThread;
class ScriptType;
struct ScriptPackageDesc;

class ScriptManager : public RCObject {
public:
    ScriptManager();
    ~ScriptManager() override;

    // Updates every running thread once; a thread that is no longer alive is
    // finished and removed in the same pass. A nested call is fatal.
    void Update(float dt);
    bool IsUpdating() const { return m_lockCount != 0; }
    // The shell's name for IsUpdating.
    bool IsLocked() const { return IsUpdating(); }
    void AddThread(ScriptThread* thread);
    void RemoveThread(ScriptThread* thread);
    void PauseThreads();
    void ResumeThreads();
    void FinishAllThreads();
    // Stops every object and starts the survivors again (game globals first).
    void StopAllObjects();

    Package* FindPackage(uint16_t packageId) const;
    // Finds the package or creates it in order.
    Package* FindOrCreatePackage(uint16_t packageId);
    // Removes an empty package from the vector and releases it.
    void RemovePackage(Package* package);
    const std::vector<Package*>& GetPackages() const { return m_packages; }
    ScriptType* FindType(uint16_t packageId, uint16_t scriptId) const;
    // A new unstarted object; null for a missing, unlinked or value type.
    ScriptObject* CreateObject(uint16_t packageId, uint16_t scriptId);

    void RegisterNativeScriptType(NativeScriptType* native);
    NativeScriptType* FindNativeType(const char* name, const char* packagePath) const;
    NativeScriptType* FindNativeType(const char* name, const ScriptPackageDesc* package) const;
    NativeScriptType* GetDefaultNativeScript() const;
    NativeScriptType* GetDefaultNativeType() const;
    NativeBuiltIn* GetBuiltIn() const { return m_builtIn; }

    // The loaded type of a resource id; when `requiredBase` is given the type
    // must derive from it ("Script %d/%d must inherit from %s\n"); a missing type
    // logs "Could not find %s script with runtime ID %d\n". Null on failure.
    ScriptType* FindScriptTypeByRuntimeId(uint32_t resourceId, const char* kindText, const ScriptType* requiredBase,
                                          const char* baseName = "");

    // Creates and starts the game-globals object from the type the general
    // bank names; false with "Could not find GameGlobals script.\n" when missing.
    bool CreateGameGlobalsObject(uint32_t globalsResourceId);
    ScriptObject* GetGameGlobalsObject() const;
    void ReleaseGameGlobalsObject() { m_gameGlobals.Release(); }

    // The front-end screen object: of the class the general bank names at byte
    // 492, held by the UI screen handle and started. False, with the handle
    // left empty, when that class is not loaded.
    bool CreateUiScreenObject(uint32_t screenResourceId);
    ScriptObject* GetUiScreenObject() const;
    // Stops the front-end object and empties the handle.
    void ReleaseUiScreenObject();
    // The HUD menu's screen object, which the level and objective natives
    // raise their HUD events on (none: the events are skipped).
    void SetHudScreenObject(ScriptObject* object);
    ScriptObject* GetHudScreenObject() const;
    // Makes the HUD menu's screen object of the class the general bank names
    // at byte 484, holds and starts it; one that exists is kept. False, with
    // none held, when that class is not loaded (0: the bank names none).
    bool CreateHudScreenObject(uint32_t screenResourceId);
    // Stops the HUD menu's screen object and lets it go.
    void ReleaseHudScreenObject();

    // The general bank's unit classes: the class every unit script derives
    // from (entry 129) and the one a unit that names no loaded class gets.
    void SetUnitClasses(uint32_t unitBaseResourceId, uint32_t defaultUnitResourceId) {
        m_unitBaseClass = unitBaseResourceId;
        m_defaultUnitClass = defaultUnitResourceId;
    }
    // The instance (entry 130) and game-base (entry 131) classes class tests
    // compare with.
    void SetGameClasses(uint32_t instanceResourceId, uint32_t gameBaseResourceId) {
        m_instanceClass = instanceResourceId;
        m_gameBaseClass = gameBaseResourceId;
    }
    // Whether the object's class derives from the unit, instance or game-base
    // class (false when that class is not loaded).
    bool IsUnitObject(const ScriptObject* object) const;
    bool IsInstanceObject(const ScriptObject* object) const;
    bool IsGameBaseObject(const ScriptObject* object) const;
    // The user-interface screen class (entry 133) screen tests compare with.
    void SetUiScreenClass(uint32_t screenResourceId) { m_uiScreenClass = screenResourceId; }
    bool IsUiScreenObject(const ScriptObject* object) const;
    // A stream unit's script object, made when the unit has loaded: of the
    // unit's class (`unitResourceId`, which must derive from the unit class),
    // else of the default unit class; stored in `holder` (the unit's strong
    // reference), told its unit, not started. `dataRef` receives a new counted
    // reference on the unit's level data. Null (and nothing stored) with
    // "Could not find script game/script/game/unit\n" when the unit class is
    // not loaded, "Could not load script %d/%d\n" when the object cannot be made.
    ScriptObject* CreateUnitObject(uint32_t unitResourceId, void* unit, void* levelData, GCRoot& holder,
                                   ScriptDtpStructRef** dataRef);

    // Function id of a script screen's start-up function (general bank).
    void SetStartupFunctionId(uint16_t id) { m_startupFunctionId = id; }
    uint16_t GetStartupFunctionId() const { return m_startupFunctionId; }

    // Live objects (not counted).
    void AddObject(ScriptObject* object) { m_objects.insert(object); }
    void RemoveObject(ScriptObject* object) { m_objects.erase(object); }
    size_t GetObjectCount() const { return m_objects.size(); }
    size_t GetThreadCount() const { return m_threads.size(); }

private:
    std::vector<Package*> m_packages;  // sorted by id
    // package path -> (name -> native type), names in byte order.
    std::map<std::string, std::map<std::string, NativeScriptType*>> m_registry;
    DefaultNativeScript* m_defaultScript;
    DefaultNativeType* m_defaultType;
    NativeBuiltIn* m_builtIn;
    std::vector<ScriptThread*> m_threads;  // counted; insertion order
    std::unordered_set<ScriptObject*> m_objects;
    int32_t m_lockCount = 0;
    GCRoot m_gameGlobals;
    GCRoot m_uiScreen;
    GCRoot m_hudScreen;
    uint32_t m_unitBaseClass = 0;
    uint32_t m_defaultUnitClass = 0;
    uint32_t m_instanceClass = 0;
    uint32_t m_gameBaseClass = 0;
    uint32_t m_uiScreenClass = 0;
    uint16_t m_startupFunctionId = 0;
};

}  // namespace qel

// The global script manager: null before game initialisation creates it.
qel::ScriptManager* GetScriptManager();
// Creates the collector (when missing), the manager and the native type
// registry; does nothing when the manager exists.
void CreateScriptManager();
void DeleteScriptManager();
