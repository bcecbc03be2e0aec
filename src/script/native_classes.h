// The native types whose classes are built: the registry row's class name
// selects the class; other rows keep the base behaviour.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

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

// (row, registered native) pairs of a native class's function table.
using NativeRowList = std::vector<std::pair<uint32_t, uint32_t>>;
using NativeRowSource = const NativeRowList& (*)();
// Natives that drive game things live beside what they drive: their library
// adds its rows of a class built here (NsCoreBase, NsGameBase, NsUnit ...) at
// start-up, and the class binds them with its own. Adding a source twice keeps
// one.
void AddNativeRows(const char* className, NativeRowSource rows);
// The sources added for a class, in the order they were added.
std::vector<NativeRowSource> AddedNativeRows(const char* className);

}  // namespace qel
