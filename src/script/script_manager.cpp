/*
 * Runs the script system's shared state. Update steps the running threads by index while the list
 * may change under it, and FindType leads from a package id and script id to the type CreateObject
 * instantiates through its native type. The screen and globals creators resolve a resource id,
 * create the object, root it and then start it, in that order. Threads, packages and native types
 * are held by counted references, while m_objects holds plain pointers that objects add and remove
 * themselves. CreateScriptManager and DeleteScriptManager bracket the lifetime of the one global
 * instance.
 */
#include "script/script_manager.h"

#include "script/core_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "script/garbage_collector.h"
#include "script/native_built_in.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_object.h"
#include "script/script_scope.h"
#include "script/script_section.h"
#include "script/sticky_values.h"
#include "script/script_sequence.h"
#include "script/script_type.h"

namespace qel {

ScriptManager::ScriptManager()
    : m_defaultScript(new DefaultNativeScript()),
      m_defaultType(new DefaultNativeType()),
      m_builtIn(new NativeBuiltInImpl()) {
    // The manager's own reference on each default type, given back in the destructor.
    m_defaultScript->AddRef();
    m_defaultType->AddRef();
}

ScriptManager::~ScriptManager() {
    for (Package* p : m_packages)
        QEL_DPRINTF(g_dcScriptCritical, "Script package '%d' not destroyed at exit!\n", p->GetId());
    delete m_builtIn;
    m_gameGlobals.Release();
    m_uiScreen.Release();
    m_objects.clear();
    // The list is swapped into a local first, so a release that calls back into RemoveThread finds
    // an empty m_threads and can neither drop a second reference nor disturb this walk.
    std::vector<ScriptThread*> threads;
    threads.swap(m_threads);
    for (ScriptThread* t : threads) t->Release();
    m_defaultScript->Release();
    m_defaultType->Release();
    // Gives back the one reference that RegisterNativeScriptType took for each slot.
    for (auto& [path, names] : m_registry)
        for (auto& [name, native] : names) native->Release();
    m_registry.clear();
}

void ScriptManager::Update(float dt) {
    if (m_lockCount != 0) FatalError("Re-entrant call to ScriptManager::Update!  Lock count is %d.", m_lockCount);
    ++m_lockCount;
    // No iterator is kept across thread->Update, since a script can add or remove threads and
    // reallocate the vector; the position is searched again afterwards. With threads A, B, C and i
    // = 1, if B's update removes A, the list becomes B, C; B is found at 0, so i becomes 1 and C
    // runs next.
    for (size_t i = 0; i < m_threads.size();) {
        ScriptThread* thread = m_threads[i];
        // This extra reference keeps the thread valid if its own update takes it off the list,
        // which drops the list's reference. It is given back at the end of the loop body.
        thread->AddRef();
        thread->Update(dt);
        if (!thread->IsAlive()) {
            thread->Finish();
            auto it = std::find(m_threads.begin(), m_threads.end(), thread);
            // Finish may already have removed the thread, hence the second search. After the
            // erase, i stays on the same index, where the next thread has moved in.
            if (it != m_threads.end()) {
                i = static_cast<size_t>(it - m_threads.begin());
                m_threads.erase(it);
                thread->Release();
            }
        } else {
            auto it = std::find(m_threads.begin(), m_threads.end(), thread);
            // A live thread that is no longer listed leaves i unchanged, because its successor has
            // slid into that place.
            i = it == m_threads.end() ? i : static_cast<size_t>(it - m_threads.begin()) + 1;
        }
        thread->Release();
    }
    // Runs before the lock count drops, so IsUpdating is still true for code reached from here and
    // a call to Update from it is fatal.
    ProcessDeferredDestructions();
    --m_lockCount;
}

void ScriptManager::AddThread(ScriptThread* thread) {
    // Ignoring duplicates keeps it at one list reference per thread, which RemoveThread relies on.
    // A thread added during Update goes to the end and is reached in the same pass.
    if (!thread || std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end()) return;
    thread->AddRef();
    m_threads.push_back(thread);
}

void ScriptManager::RemoveThread(ScriptThread* thread) {
    auto it = std::find(m_threads.begin(), m_threads.end(), thread);
    if (it == m_threads.end()) return;
    // Off the list before the release, since the release may destroy the thread.
    m_threads.erase(it);
    thread->Release();
}

void ScriptManager::PauseThreads() {
    for (ScriptThread* t : m_threads)
        if (t->CanPause()) t->Pause();
}

void ScriptManager::ResumeThreads() {
    for (ScriptThread* t : m_threads) t->Resume();
}

void ScriptManager::FinishAllThreads() {
    // Takes the front element afresh each time, so threads added or removed by Finish do no harm.
    // RemoveThread returns early if Finish has already unlisted the thread.
    while (!m_threads.empty()) {
        ScriptThread* t = m_threads.front();
        t->Finish();
        RemoveThread(t);
    }
    ProcessDeferredDestructions();
}

// Restarts the object world in phases: collect, stop and strip data from the objects, collect
// again, give the survivors new data, then start them. Freeing the data drops the references
// objects held on each other through members, so the second collection keeps just what something
// else still holds.
void ScriptManager::StopAllObjects() {
    GarbageCollector* gc = GetGarbageCollector();
    if (gc) gc->CollectUntilStable();
    struct Recorded {
        ScriptObject* object;
        ScriptType* type;
    };
    std::vector<Recorded> dataless;
    for (Package* p : m_packages) {
        for (Package::Entry& e : p->GetEntries()) {
            if (!e.type) continue;
            // A local copy, because stopping an object can run code that changes the type's own
            // list.
            std::vector<ScriptObject*> objects = e.type->GetObjects();
            for (ScriptObject* o : objects) {
                if (o->GetData()) {
                    o->StopObject();
                    o->FreeData();
                } else {
                    dataless.push_back(Recorded{o, e.type});
                }
            }
        }
    }
    // Objects without data are unlisted after the walk is over, so the lists are not edited while
    // they are being visited.
    for (const Recorded& r : dataless) r.type->RemoveObject(r.object);
    if (gc) gc->CollectUntilStable();
    ScriptObject* globals = GetGameGlobalsObject();
    // The globals object is left out because it is started separately and first; including it
    // would start it twice.
    std::vector<ScriptObject*> survivors;
    for (Package* p : m_packages)
        for (Package::Entry& e : p->GetEntries())
            if (e.type)
                for (ScriptObject* o : e.type->GetObjects())
                    if (o != globals) survivors.push_back(o);
    // Objects of a type taken out above are not in any list any more; the
    // globals object is kept by its root.
    if (globals && !globals->GetData()) globals->AllocateData();
    // Every survivor gets its data before the first one starts. Start code may call into another
    // object, and ScriptObject::CallFunction does nothing on an object without data.
    for (ScriptObject* o : survivors)
        if (!o->GetData()) o->AllocateData();
    auto start = [](ScriptObject* o) {
        o->m_starting = true;
        o->StartObject();
        o->m_starting = false;
    };
    if (globals) start(globals);
    for (ScriptObject* o : survivors) start(o);
}

Package* ScriptManager::FindPackage(uint16_t packageId) const {
    // Binary search, valid only while m_packages stays sorted by id; FindOrCreatePackage keeps
    // that order.
    auto it = std::lower_bound(m_packages.begin(), m_packages.end(), packageId,
                               [](const Package* p, uint16_t id) { return p->GetId() < id; });
    return it != m_packages.end() && (*it)->GetId() == packageId ? *it : nullptr;
}

Package* ScriptManager::FindOrCreatePackage(uint16_t packageId) {
    auto it = std::lower_bound(m_packages.begin(), m_packages.end(), packageId,
                               [](const Package* p, uint16_t id) { return p->GetId() < id; });
    // The search result doubles as the insertion point. With ids 3 and 7, a request for 5 stops at
    // 7 and the new package goes in before it, giving 3, 5, 7.
    if (it != m_packages.end() && (*it)->GetId() == packageId) return *it;
    auto* package = new Package(packageId);
    package->AddRef();
    m_packages.insert(it, package);
    // The list owns the reference; the caller gets a plain pointer that lasts until RemovePackage.
    return package;
}

void ScriptManager::RemovePackage(Package* package) {
    auto it = std::find(m_packages.begin(), m_packages.end(), package);
    if (it == m_packages.end()) return;
    m_packages.erase(it);
    package->Release();
}

ScriptType* ScriptManager::FindType(uint16_t packageId, uint16_t scriptId) const {
    Package* p = FindPackage(packageId);
    return p ? p->FindByScriptId(scriptId) : nullptr;
}

ScriptObject* ScriptManager::CreateObject(uint16_t packageId, uint16_t scriptId) {
    ScriptType* type = FindType(packageId, scriptId);
    // The native type does the construction, so it decides which C++ class the object has; a type
    // without one cannot be instantiated.
    if (!type || !type->IsLinked() || type->IsValueType() || !type->GetNativeType()) return nullptr;
    return type->GetNativeType()->CreateObject(type);
}

void ScriptManager::RegisterNativeScriptType(NativeScriptType* native) {
    if (!native) return;
    // The reference is taken before the old entry is released, so registering the same native type
    // again leaves its count unchanged and cannot destroy it midway.
    native->AddRef();
    NativeScriptType*& slot = m_registry[native->GetPackagePath()][native->GetTypeName()];
    NativeScriptType* old = slot;
    slot = native;
    if (old) old->Release();
}

NativeScriptType* ScriptManager::FindNativeType(const char* name, const char* packagePath) const {
    if (!name || !packagePath) return nullptr;
    // Uses find rather than operator[], so a failed lookup adds no empty package entry. The
    // pointer returned is not counted for the caller.
    auto p = m_registry.find(packagePath);
    if (p == m_registry.end()) return nullptr;
    auto n = p->second.find(name);
    return n == p->second.end() ? nullptr : n->second;
}

NativeScriptType* ScriptManager::FindNativeType(const char* name, const ScriptPackageDesc* package) const {
    if (!name || !package) return nullptr;
    return FindNativeType(name, package->path.Get());
}

ScriptObject* ScriptManager::GetGameGlobalsObject() const { return m_gameGlobals.Get<ScriptObject>(); }

NativeScriptType* ScriptManager::GetDefaultNativeScript() const { return m_defaultScript; }
NativeScriptType* ScriptManager::GetDefaultNativeType() const { return m_defaultType; }

ScriptType* ScriptManager::FindScriptTypeByRuntimeId(uint32_t resourceId, const char* kindText,
                                                     const ScriptType* requiredBase, const char* baseName) {
    ScriptType* type = ScriptSection::FindScriptType(resourceId);
    if (!type) {
        QEL_DPRINTF(g_dcScriptCritical, "Could not find %s script with runtime ID %d\n", kindText ? kindText : "",
                    static_cast<int32_t>(resourceId));
        return nullptr;
    }
    if (requiredBase && !type->DerivesFrom(requiredBase)) {
        QEL_DPRINTF(g_dcScriptCritical, "Script %d/%d must inherit from %s\n", type->GetPackageId(),
                    type->GetScriptId(), baseName ? baseName : "");
        return nullptr;
    }
    return type;
}

bool ScriptManager::CreateGameGlobalsObject(uint32_t globalsResourceId) {
    ScriptType* type = ScriptSection::FindScriptType(globalsResourceId);
    // Goes back through package and script id, so CreateObject's checks for linked and non-value
    // types apply here as well.
    ScriptObject* object = type ? CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId) : nullptr;
    if (!object) {
        QEL_DPRINTF(g_dcScriptCritical, "Could not find GameGlobals script.\n");
        return false;
    }
    // Rooted before it starts: script code run by StartObject can already reach the object through
    // GetGameGlobalsObject, and a collection during the start finds it held.
    m_gameGlobals.Assign(object);
    object->StartObject();
    return true;
}

bool ScriptManager::CreateUiScreenObject(uint32_t screenResourceId) {
    if (screenResourceId == 0) return false;
    ScriptType* type = ScriptSection::FindScriptType(screenResourceId);
    ScriptObject* object = type ? CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId) : nullptr;
    if (!object) return false;
    m_uiScreen.Assign(object);
    object->StartObject();
    return true;
}

// These four tests resolve the class id on each call, so an id that is unset (0) or whose type is
// not loaded answers false.
bool ScriptManager::IsUnitObject(const ScriptObject* object) const { return ScriptObject::IsA(object, m_unitBaseClass); }
bool ScriptManager::IsInstanceObject(const ScriptObject* object) const { return ScriptObject::IsA(object, m_instanceClass); }
bool ScriptManager::IsGameBaseObject(const ScriptObject* object) const { return ScriptObject::IsA(object, m_gameBaseClass); }
bool ScriptManager::IsUiScreenObject(const ScriptObject* object) const { return ScriptObject::IsA(object, m_uiScreenClass); }

ScriptObject* ScriptManager::GetUiScreenObject() const { return m_uiScreen.Get<ScriptObject>(); }

void ScriptManager::ReleaseUiScreenObject() {
    if (ScriptObject* screen = GetUiScreenObject()) screen->StopObject();
    m_uiScreen.Release();
    // The HUD handle is emptied too, but its object is not stopped here; a caller that needs it
    // stopped calls ReleaseHudScreenObject first.
    m_hudScreen.Release();
}

void ScriptManager::SetHudScreenObject(ScriptObject* object) {
    if (object) m_hudScreen.Assign(object);
    else m_hudScreen.Release();
}

ScriptObject* ScriptManager::GetHudScreenObject() const { return m_hudScreen.Get<ScriptObject>(); }

bool ScriptManager::CreateHudScreenObject(uint32_t screenResourceId) {
    // Comes before the id check, so an existing screen object gives true even for id 0 or for a
    // different class.
    if (GetHudScreenObject()) return true;
    if (screenResourceId == 0) return false;
    ScriptType* type = ScriptSection::FindScriptType(screenResourceId);
    ScriptObject* object = type ? CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId) : nullptr;
    if (!object) return false;
    m_hudScreen.Assign(object);
    object->StartObject();
    return true;
}

void ScriptManager::ReleaseHudScreenObject() {
    if (ScriptObject* screen = GetHudScreenObject()) screen->StopObject();
    m_hudScreen.Release();
}

ScriptObject* ScriptManager::CreateUnitObject(uint32_t unitResourceId, void* unit, void* levelData, GCRoot& holder,
                                              ScriptDtpStructRef** dataRef) {
    ScriptType* base = m_unitBaseClass ? ScriptSection::FindScriptType(m_unitBaseClass) : nullptr;
    if (!base) {
        QEL_DPRINTF(g_dcScriptCritical, "Could not find script game/script/game/unit\n");
        return nullptr;
    }
    // A unit that names no class gets the default one without a complaint.
    ScriptType* type = unitResourceId ? FindScriptTypeByRuntimeId(unitResourceId, "unit", base, "Unit") : nullptr;
    // Also reached when the named class was missing or did not derive from the unit class; that
    // failure has been logged by then.
    if (!type && m_defaultUnitClass) type = ScriptSection::FindScriptType(m_defaultUnitClass);
    const uint16_t package = type ? type->GetPackageId() : 0;
    // With no type at all, the low 16 bits of the resource id serve for the message: 0x00050012 is
    // reported as script 0/18.
    const uint16_t scriptId = type ? type->GetImage()->instantiatedId : static_cast<uint16_t>(unitResourceId);
    ScriptObject* object = type ? CreateObject(package, scriptId) : nullptr;
    if (!object) {
        QEL_DPRINTF(g_dcScriptCritical, "Could not load script %d/%d\n", package, scriptId);
        return nullptr;
    }
    holder.Assign(object);
    // The class's native type decides the C++ class, so the object need not be an NsUnit; any
    // other kind is kept without a unit pointer.
    if (auto* unitObject = dynamic_cast<NsUnit*>(object)) unitObject->m_unit = unit;
    if (dataRef) {
        // The caller owns this reference and must release it. On the failure paths above, dataRef
        // is not written.
        auto* ref = new ScriptDtpStructRef(levelData);
        ref->AddRef();
        *dataRef = ref;
    }
    return object;
}

}  // namespace qel

namespace {
qel::ScriptManager* g_scriptManager = nullptr;
}  // namespace

qel::ScriptManager* GetScriptManager() { return g_scriptManager; }

void CreateScriptManager() {
    if (g_scriptManager) return;
    // A run that ends without the shutdown path (tools, tests) still releases
    // the script system, before any static is destroyed.
    static const bool s_atExit = [] {
        // Registered once, however often the manager is deleted and created again. If the shutdown
        // path has already run, DeleteScriptManager returns at its null check. The collector goes
        // last, after the objects' owner.
        std::atexit([] {
            DeleteScriptManager();
            qel::ReleaseGarbageCollector();
        });
        return true;
    }();
    (void)s_atExit;
    qel::CreateGarbageCollector();
    // The pointer is published before the native types register, so GetScriptManager already
    // answers during registration.
    g_scriptManager = new qel::ScriptManager();
    g_scriptManager->AddRef();
    qel::RegisterNativeScriptTypes();
    qel::ScriptScope::CreateGlobal();
}

void DeleteScriptManager() {
    if (!g_scriptManager) return;
    qel::ScriptManager* m = g_scriptManager;
    // Cleared before the release, so GetScriptManager gives null throughout teardown;
    // ScriptObject's destructor and Finalize test for that and skip the manager's object set.
    g_scriptManager = nullptr;
    qel::ScriptScope::ReleaseGlobal();
    m->Release();
    qel::Stickies::ReleaseListeners();
}
