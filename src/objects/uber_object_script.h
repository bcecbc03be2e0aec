// The script class of uber objects (NsUberObjectBase): an instance object
// bound to the composite's instance. Of its natives only the wait for all
// sections' birth (8) is built; the section natives come with the uber object
// family. Main thread only.
#pragma once
#include <cstdint>

#include "script/native_classes.h"
#include "script/script_dispatcher.h"

namespace qel {

class ScriptSequence;

class NsUberObjectBase : public NsInstance {
public:
    explicit NsUberObjectBase(ScriptType* type) : NsInstance(type) {}
};

class NsUberObjectBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own rows only: the instance rows and events stay the instance type's.
    bool Bind(ScriptType* type) override;

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsUberObjectBase(type); }
};

// Native 8 (latent): a sequence that runs until every section of the bound
// composite is born (a WaitForAllSectionsBirthSequence for the bound
// instance's intro unique id); null when the object is no uber object or has
// no instance, which ends the wait at once.
ScriptSequence* NsUberObjectBase_WaitForAllSectionsBirth(ScriptObject* self, int32_t argc, const uint32_t* args);

// Registers the class with the native class registry; call before the native
// types are registered.
void UBEROBJECT_RegisterNativeClass();

}  // namespace qel
