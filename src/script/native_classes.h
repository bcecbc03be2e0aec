// The native types whose classes are built: the registry row's class name
// selects the class; other rows keep the base behaviour.
#pragma once

#include "script/native_script_type.h"

namespace qel {

// A new native type for the row, or null when its class is not built yet.
NativeScriptType* CreateNativeClassType(const NativeTypeRow& row);

}  // namespace qel
