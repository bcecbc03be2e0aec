// The script base classes of the player's gear: "portablebase" (objects a
// character carries, native 0 attaches one to an instance's marker) and
// "weaponbase" (weapons, native 0 fires at a target). Both are instance
// objects made with an instance proxy. Main thread only.
#pragma once
#include <cstdint>

#include "script/script_dispatcher.h"

namespace qel {

struct ScriptFunctionEntry;

class NsPortableBase : public NsInstance {
public:
    using NsInstance::NsInstance;
};

class NsWeaponBase : public NsInstance {
public:
    using NsInstance::NsInstance;
    // Native 0 (target reference, the value's intro unique id; null: nothing):
    // for a weapon that answers query 55 and a target that lives and whose
    // own answer to query 55 holds ammunition requirement rows (the rows
    // choose, AmmoRequirementTable::Select), a launch
    // (factor 1, aimed at the target's position, the weapon launching for its
    // parent) goes to the weapon as message 412 and its launch counter grows
    // by one; the answer is the message's. 0 otherwise.
    uintptr_t FireAt(const uint32_t* targetIntroUniqueId);
};

class NsPortableBase_ScriptType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own native only (the instance rows stay the instance type's); keeps
    // the compiled function table.
    bool Bind(ScriptType* type) override;
    static ScriptFunctionEntry* FunctionTable();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsPortableBase(type); }
};

class NsWeaponBase_ScriptType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    bool Bind(ScriptType* type) override;
    static ScriptFunctionEntry* FunctionTable();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsWeaponBase(type); }
};

}  // namespace qel

// Joins both classes to the native class registry (before the native types
// are registered).
void WEAPON_RegisterScriptClasses();
