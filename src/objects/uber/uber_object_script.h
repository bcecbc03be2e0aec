// The script class of uber objects (NsUberObjectBase): an instance object
// bound to the composite's instance, whose natives act on the composite's
// sections by section index (a missing composite or section does nothing and
// answers the empty result). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/core_base.h"
#include "script/native_classes.h"
#include "script/script_dispatcher.h"

class UberObjectSection;

namespace qel {

class ScriptSequence;
struct NativeTypeRow;

// The slot of the uber-object event function in the class's slot table:
// composites call it when one of their event triggers fires.
inline constexpr uint32_t kUberObjectEventSlot = 199;
// Rows 0-13 of the class's function table are its natives.
inline constexpr uint32_t kUberObjectCachedFunctions = 14;

class NsUberObjectBase : public NsInstance {
public:
    explicit NsUberObjectBase(ScriptType* type) : NsInstance(type) {}
};

class NsUberObjectBaseType : public NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own rows only: the instance rows and events stay the instance type's.
    // Also caches the first 14 entries of the function table and the event
    // function's slot.
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();
    // Entry `row` of the bound function table as cached at binding; null past
    // the cached rows or the table.
    const ScriptFunctionEntry* CachedFunction(uint32_t row) const {
        return row < m_cachedCount ? m_cachedFunctions + row : nullptr;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsUberObjectBase(type); }

private:
    const ScriptFunctionEntry* m_cachedFunctions = nullptr;
    uint32_t m_cachedCount = 0;
};

// Calls the script's uber-object event function (the event slot of its
// type, for its current state) with one record {event value, trigger index,
// the script's type word}; nothing without a script or an event function.
// What composites call when a trigger fires.
void UBEROBJECT_RaiseEventFunction(ScriptObject* object, int32_t value, int32_t trigger);

// Native 8 (latent): a sequence that runs until every section of the bound
// composite is born (a WaitForAllSectionsBirthSequence for the bound
// instance's intro unique id); null when the object is no uber object or has
// no instance, which ends the wait at once.
ScriptSequence* NsUberObjectBase_WaitForAllSectionsBirth(ScriptObject* self, int32_t argc, const uint32_t* args);

// What a command or query value refers to in the script data: the object id
// of the uber object it was written for, then the command row or the query
// number.
struct UberScriptDescriptor {
    uint16_t objectId;
    uint16_t pad;
    int32_t number;
};
static_assert(sizeof(UberScriptDescriptor) == 8);

// The value types' layouts (the sizes compiled member offsets rely on). A
// command: its descriptor and the type word of the script whose member
// started it. An event or a query: its descriptor, its id and that type
// word. A section id: the section's index. A descriptor word is an arena
// reference (0: none).
struct NtUberObjectCommand {
    uint32_t descriptor;
    uint32_t type;
};
static_assert(sizeof(NtUberObjectCommand) == 8);
struct NtUberObjectEvent {
    uint32_t descriptor;
    int32_t id;
    uint32_t type;
};
static_assert(sizeof(NtUberObjectEvent) == 12 && offsetof(NtUberObjectEvent, type) == 8);
using NtUberObjectQuery = NtUberObjectEvent;
struct NtUberObjectSectionID {
    int32_t index;
};
static_assert(sizeof(NtUberObjectSectionID) == 4);

// A script type as a value remembers it: its package id and script id, the
// two ids a type chain is compared by (0: no type).
uint32_t UBEROBJECT_TypeWord(const ScriptType* type);
// Whether `word` names `type` or one of its base types.
bool UBEROBJECT_TypeInChain(const ScriptType* type, uint32_t word);
// Native 0 of events and queries, Equals (script object, id): the value's
// id is `id` and it was started (by a type of the object's chain when an
// object is given).
void NtUberObjectEvent_Equals(const NtUberObjectEvent* value, const ScriptObject* chain, int32_t id,
                              Ref32<void> result);
// The native type of an uber value row ("NtUberObjectCommand",
// "NtUberObjectEvent", "NtUberObjectQuery", "NtUberObjectSectionID"); null
// for any other class.
NativeScriptType* UBEROBJECT_CreateValueType(const NativeTypeRow& row);

// Native 3, GetSectionInstance (section, converter): the section's instance
// through the caller's converter (a native function's registry index, given
// the instance's arena word), as that word without one; null for a missing
// section. Native 6, GetSectionScriptObject (section): the section's own
// script object, of the default instance class, made and bound to the
// section instance on first use; null for a missing section.
void NsUberObjectBase_GetSectionInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_GetSectionScriptObject(ScriptObject* self, int32_t argc, const uint32_t* args,
                                             Ref32<void> result);
// The section's own script object (made on first use; null when it cannot
// be made), and its release when the section goes: stopped, unbound, its
// root dropped and a full collection asked for.
ScriptObject* UBEROBJECT_SectionScriptObject(UberObjectSection& section);
void UBEROBJECT_ReleaseSectionScriptObject(UberObjectSection& section);

// The natives that answer: 0 TestQuery (query value), 7 GetSectionHealth
// (section); and those that act: 1 RunCommand (command value), 5
// DetachSection, 10 WakeSection, 12 ClearScoreDibsInstance (section), 13
// SetSectionArming (section, kind 1-3, on). A command or query value whose
// descriptor names another object, or that no type of the composite's script
// chain started, writes "uber object command: object mismatch (%s != %s)"
// ("query" for a query) and does nothing.
// Native 2, GetSectionMarkerAnchor (section, marker id): an anchor that
// follows that marker of the section, found again through the composite's
// intro unique id; empty without a composite.
void NsUberObjectBase_GetSectionMarkerAnchor(ScriptObject* self, int32_t argc, const uint32_t* args,
                                             Ref32<void> result);
// Native 9, ApplyImpulseToSection (section, strength, direction, point
// anchor): wakes the section's body and applies strength x the normalised
// direction at the anchor's position. Native 11, SetScoreDibsInstance
// (section, instance object): the instance is credited with the section.
// A missing section (or instance) writes the natives' diagnostic.
void NsUberObjectBase_ApplyImpulseToSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_SetScoreDibsInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// Native 4, WarpTo (section, anchor): the section goes to the anchor's
// position, rotation and stream unit. An anchor in no unit writes "Can't
// WarpTo a non-existent unit."; with a controller on the composite the host
// also sends a WarpPacket and a client leaves the move to the host's packet.
void NsUberObjectBase_WarpTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_TestQuery(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_RunCommand(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_DetachSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_GetSectionHealth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_WakeSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void NsUberObjectBase_ClearScoreDibsInstance(ScriptObject* self, int32_t argc, const uint32_t* args,
                                            Ref32<void> result);
void NsUberObjectBase_SetSectionArming(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

// Registers the class and the four value types with the native class
// registry; call before the native types are registered.
void UBEROBJECT_RegisterNativeClass();

}  // namespace qel
