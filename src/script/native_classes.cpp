/*
 * Chooses the class that implements a registry row and creates its native type.
 * CreateNativeClassType asks the added factories first, then the makers registered by class name,
 * then its own chain of names, and the first match decides. Beside that, a list of extra native
 * rows per class is kept, which AddedNativeRows filters by name. These lists are filled by other
 * libraries at start-up, so additions must come before the types are created and bound.
 */
#include "script/native_classes.h"

#include <cstring>
#include <vector>

#include "script/core_base.h"
#include "script/game_values.h"
#include "script/script_input.h"
#include "script/script_clock.h"
#include "script/sticky_values.h"
#include "script/message_channel.h"
#include "script/script_dispatcher.h"
#include "script/script_values.h"
#include "script/ui_screen.h"

namespace qel {

namespace {
constexpr int kMaxFactories = 8;
// Zero-initialised before any dynamic initialiser runs, so a factory can be added from another
// file's static initialiser.
NativeClassFactory s_factories[kMaxFactories] = {};
}  // namespace

void AddNativeClassFactory(NativeClassFactory factory) {
    // Slots fill from the front and are not cleared again, so the first null one ends the used
    // part: a factory added earlier is met before it and is not stored twice.
    for (NativeClassFactory& slot : s_factories) {
        if (slot == factory) return;
        if (slot == nullptr) {
            slot = factory;
            return;
        }
    }
}

namespace {
struct RegisteredFactory {
    // Only the pointer is kept, so the name must outlive the list, as a string literal does.
    const char* className;
    NativeClassFactory factory;
};
std::vector<RegisteredFactory>& Factories() {
    // Built on first use, so registering works whatever the order in which files are initialised.
    static std::vector<RegisteredFactory> factories;
    return factories;
}
}  // namespace

void RegisterNativeClassFactory(const char* className, NativeClassFactory factory) {
    for (RegisteredFactory& f : Factories()) {
        if (std::strcmp(f.className, className) != 0) continue;
        f.factory = factory;
        return;
    }
    Factories().push_back(RegisteredFactory{className, factory});
}

namespace {
struct AddedRows {
    const char* className;
    NativeRowSource rows;
};
std::vector<AddedRows>& RowSources() {
    static std::vector<AddedRows> sources;
    return sources;
}
}  // namespace

void AddNativeRows(const char* className, NativeRowSource rows) {
    // Source and class name must both match to count as a duplicate; one source may therefore
    // serve two classes.
    for (const AddedRows& a : RowSources())
        if (a.rows == rows && std::strcmp(a.className, className) == 0) return;
    RowSources().push_back(AddedRows{className, rows});
}

std::vector<NativeRowSource> AddedNativeRows(const char* className) {
    std::vector<NativeRowSource> found;
    for (const AddedRows& a : RowSources())
        if (std::strcmp(a.className, className) == 0) found.push_back(a.rows);
    return found;
}

NativeScriptType* CreateNativeClassType(const NativeTypeRow& row) {
    // A factory sees the whole row, and its answer hides any later factory, maker or class below
    // for that row. When two know the same row, the one added first wins.
    for (NativeClassFactory factory : s_factories)
        if (factory != nullptr)
            if (NativeScriptType* type = factory(row)) return type;
    const char* c = row.className;
    // A row with a null class name matches nothing and ends at the null return.
    auto is = [&](const char* name) { return c && std::strcmp(c, name) == 0; };
    // A maker's answer is final: if it returns null, the chain below is not tried, even for a name
    // it lists.
    for (const RegisteredFactory& f : Factories())
        if (is(f.className)) return f.factory(row);
    if (is("NsCoreBase")) return new NsCoreBaseType(row.package, row.name);
    if (is("NsGameBase")) return new NsGameBaseType(row.package, row.name);
    if (is("NsGameGlobalsBase")) return new NsGameGlobalsBaseType(row.package, row.name);
    if (is("NsUnit")) return new NsUnitType(row.package, row.name);
    if (is("NsInstance")) return new NsInstanceType(row.package, row.name);
    if (is("NsActor")) return new NsActorType(row.package, row.name);
    if (is("NsDispatcherBase")) return new NsDispatcherBaseType(row.package, row.name);
    if (is("NtInput")) return new NtInput_ScriptType(row.package, row.name);
    if (is("NtInputAction")) return new NtInputAction_ScriptType(row.package, row.name);
    if (is("NtClock")) return new NtClockScriptType(row.package, row.name);
    // Vectors and rotations share one class; the last argument tells them apart.
    if (is("NtVector")) return new NtVectorScriptType(row.package, row.name, false);
    if (is("NtRotation")) return new NtVectorScriptType(row.package, row.name, true);
    if (is("NtPosition")) return new NtPositionScriptType(row.package, row.name);
    if (is("NtMessageChannel")) return new NtMessageChannelScriptType(row.package, row.name);
    if (is("NtStickyBool")) return new NtStickyScriptType(row.package, row.name, kStickyBool);
    if (is("NtStickyInt")) return new NtStickyScriptType(row.package, row.name, kStickyInt);
    if (is("NtStickyFloat")) return new NtStickyScriptType(row.package, row.name, kStickyFloat);
    using GV = NtGameValueScriptType;
    // From here one class covers seven names, told apart by Kind, and takes size and alignment
    // from the row, which the classes above are not given.
    if (is("NtGameValue")) return new GV(row.package, row.name, GV::Kind::GameValue, row.size, row.alignment);
    if (is("NtLimit")) return new GV(row.package, row.name, GV::Kind::Limit, row.size, row.alignment);
    if (is("NtGameDifficulty")) return new GV(row.package, row.name, GV::Kind::Difficulty, row.size, row.alignment);
    if (is("NtSymbol")) return new GV(row.package, row.name, GV::Kind::Symbol, row.size, row.alignment);
    if (is("NtLevelInfo")) return new GV(row.package, row.name, GV::Kind::LevelInfo, row.size, row.alignment);
    if (is("NtGlobalsRef")) return new GV(row.package, row.name, GV::Kind::GlobalsRef, row.size, row.alignment);
    if (is("NtObjective")) return new GV(row.package, row.name, GV::Kind::Objective, row.size, row.alignment);
    // Not an error: registration then falls back to a plain type built from the row.
    return nullptr;
}

}  // namespace qel
