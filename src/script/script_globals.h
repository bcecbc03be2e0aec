// Script-side globals created by game initialisation and released by the
// shutdown path. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/dyn_array.h"
#include "script/script_object_holder.h"

namespace qel {

// The shared holder of a script-object reference that the script system, the
// instance model and the menu-state manager use. Allocated (empty) from the
// default allocator once; later calls keep it. False, with no holder, when the
// allocation fails. It lives until the process ends: clear it before the
// collector is released.
bool CreateScriptObjectHolder();
ScriptObjectHolder* GetScriptObjectHolder();   // null before creation

// A script-side singleton that may refuse to go while it is still in use.
// Least form: nothing creates one yet; the release stays callable.
class ScriptSideSingleton {
public:
    virtual ~ScriptSideSingleton() = default;
    virtual bool MayRelease() { return true; }
};
// Installs the singleton (owned from now on; an earlier one is deleted).
void SetScriptSideSingleton(ScriptSideSingleton* singleton);
ScriptSideSingleton* GetScriptSideSingleton();
// Deletes the singleton when it exists and agrees to go; true only then.
bool ReleaseScriptSideSingleton();

// The script system's array of 32-bit entries: empty with room for 64 from
// before main (its storage taken from the default allocator then), freed at
// exit.
constexpr int32_t kScriptSystemArrayCapacity = 64;
DynArray<uint32_t>& GetScriptSystemArray();

}  // namespace qel
