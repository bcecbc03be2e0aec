// The native types whose classes are built: the registry row's class name
// selects the class; other rows keep the base behaviour.
#pragma once

#include "script/native_script_type.h"

namespace qel {

// A new native type for the row, or null when its class is not built yet.
NativeScriptType* CreateNativeClassType(const NativeTypeRow& row);

// Libraries above the script library add the native classes they own: a
// factory answers a type for the rows it knows and null for the others, and is
// asked before the classes built here. Add before the script manager exists;
// adding one twice keeps one.
using NativeClassFactory = NativeScriptType* (*)(const NativeTypeRow& row);
void AddNativeClassFactory(NativeClassFactory factory);
// Or register a maker for one class name before the native types are
// registered (a later maker for the same class replaces it).
void RegisterNativeClassFactory(const char* className, NativeClassFactory factory);

}  // namespace qel
