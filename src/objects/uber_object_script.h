// The script class of uber objects (NsUberObjectBase): an instance object
// bound to the composite's instance, whose natives act on the composite's
// sections by section index (a missing composite or section does nothing and
// answers the empty result). Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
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

// What a command or query value refers to in the script data: the object id
// of the uber object it was written for, then the command row or the query
// number.
struct UberScriptDescriptor {
    uint16_t objectId;
    uint16_t pad;
    int32_t number;
};
static_assert(sizeof(UberScriptDescriptor) == 8);

// The natives that answer: 0 TestQuery (query value), 7 GetSectionHealth
// (section); and those that act: 1 RunCommand (command value), 5
// DetachSection, 10 WakeSection, 12 ClearScoreDibsInstance (section), 13
// SetSectionArming (section, kind 1-3, on). A command or query value whose
// descriptor names another object writes "uber object command: object
// mismatch (%s != %s)" ("query" for a query) and does nothing.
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

// Registers the class with the native class registry; call before the native
// types are registered.
void UBEROBJECT_RegisterNativeClass();

}  // namespace qel
