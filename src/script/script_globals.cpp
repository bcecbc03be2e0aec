/*
 * Holds the script globals for the whole process: a holder allocated on request, an owned
 * singleton, and an array built before main. The getters return the stored pointers unchecked, so
 * holder and singleton may be null. Replacing and releasing the singleton both delete it here.
 */
#include "script/script_globals.h"

#include <new>

#include "core/memory/allocator.h"

namespace qel {
namespace {
ScriptObjectHolder* g_holder = nullptr;
ScriptSideSingleton* g_singleton = nullptr;

struct ScriptSystemArray {
    ScriptSystemArray() { entries.Reserve(kScriptSystemArrayCapacity); }
    DynArray<uint32_t> entries{kMemTagMisc};
};
ScriptSystemArray g_scriptSystemArray;
}  // namespace

DynArray<uint32_t>& GetScriptSystemArray() { return g_scriptSystemArray.entries; }

bool CreateScriptObjectHolder() {
    if (g_holder != nullptr) return true;
    void* block = GetDefaultAllocator()->Alloc(sizeof(ScriptObjectHolder), kMemTagMisc);
    // The holder starts empty: there is no object for the collector's write
    // barrier to shade.
    if (block != nullptr) g_holder = new (block) ScriptObjectHolder{};
    return g_holder != nullptr;
}
ScriptObjectHolder* GetScriptObjectHolder() { return g_holder; }

void SetScriptSideSingleton(ScriptSideSingleton* singleton) {
    // Installing the current singleton again must stop here, or the delete below would destroy the
    // object about to be stored.
    if (singleton == g_singleton) return;
    delete g_singleton;
    g_singleton = singleton;
}
ScriptSideSingleton* GetScriptSideSingleton() { return g_singleton; }

bool ReleaseScriptSideSingleton() {
    if (g_singleton == nullptr || !g_singleton->MayRelease()) return false;
    delete g_singleton;
    g_singleton = nullptr;
    return true;
}

}  // namespace qel
