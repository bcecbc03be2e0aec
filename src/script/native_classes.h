// The native types whose classes are built: the registry row's class name
// selects the class; other rows keep the base behaviour.
#pragma once

#include "script/native_script_type.h"

namespace qel {

// A new native type for the row, or null when its class is not built yet.
NativeScriptType* CreateNativeClassType(const NativeTypeRow& row);

// Classes built in libraries above this one register their makers before the
// native types are registered (a later maker for the same class replaces it).
using NativeClassFactory = NativeScriptType* (*)(const NativeTypeRow& row);
void RegisterNativeClassFactory(const char* className, NativeClassFactory factory);

}  // namespace qel
