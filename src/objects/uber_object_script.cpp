/*
 * Gives uber objects their script type: the registered factory creates a type object, whose Bind
 * runs the native base binding and then puts the wait for section births at native index 8,
 * started from the script object's bound instance.
 */
#include "objects/uber_object_script.h"

#include "objects/uber_object.h"

namespace qel {

namespace {

NativeScriptType* MakeUberObjectBase(const NativeTypeRow& row) { return new NsUberObjectBaseType(row.package, row.name); }

}  // namespace

bool NsUberObjectBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives({{8, RegisterNativeFunction(NsUberObjectBase_WaitForAllSectionsBirth)}});
    return true;
}

ScriptSequence* NsUberObjectBase_WaitForAllSectionsBirth(ScriptObject* self, int32_t, const uint32_t*) {
    const auto* object = dynamic_cast<const NsUberObjectBase*>(self);
    return object != nullptr ? CreateWaitForAllSectionsBirthSequence(object->m_instance) : nullptr;
}

void UBEROBJECT_RegisterNativeClass() { RegisterNativeClassFactory("NsUberObjectBase", &MakeUberObjectBase); }

}  // namespace qel
