/*
 * Gives scripts control over the sections of a composite object and lets the composite call back
 * into its script. Binding a script type installs the natives by row number and caches the event
 * slot. From then on a native call goes from the script object to its instance's composite, then
 * to a section by index, and acts on that section's instance, body, health or flags. Command and
 * query values are first checked against the composite's own object and script type chain. Events
 * go the other way: a short-lived record is built and passed to the script's event slot, which
 * works only once binding has filled the shared event cache.
 */
#include "objects/uber/uber_object_script.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "instance/values/instance_values.h"
#include "objects/uber/uber_object.h"
#include "objects/uber/uber_section_anchor.h"
#include "instance/values/instance_script.h"
#include "physics/body.h"
#include "script/garbage_collector.h"
#include "script/native_args.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"

namespace qel {

namespace {

NativeScriptType* MakeUberObjectBase(const NativeTypeRow& row) { return new NsUberObjectBaseType(row.package, row.name); }

// One cache shared by the whole class: Bind fills it and UBEROBJECT_RaiseEventFunction reads it
// through Events().
ScriptEventCache s_events;

}  // namespace

const ScriptEventCache& NsUberObjectBaseType::Events() { return s_events; }

// Installs the natives on a script type and remembers its function table. The row numbers below
// are the contract with the script side: moving a native to another row makes scripts call a
// different function.
bool NsUberObjectBaseType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    const ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    // A null type or an image without functions counts as zero rows, so CachedFunction then
    // answers null for whatever row is asked.
    const uint32_t rows = image != nullptr ? CountedLength(image->functions) : 0;
    // This pointer is borrowed from the type's image, not copied, so the cached entries are usable
    // only while that image's table stays in place.
    m_cachedFunctions = rows != 0 ? image->functions.Get() : nullptr;
    // The smaller of the two counts bounds CachedFunction: a table of 5 rows caches 5 and row 5
    // gives null, while a table of 20 rows caches 14.
    m_cachedCount = rows < kUberObjectCachedFunctions ? rows : kUberObjectCachedFunctions;
    s_events.Cache(type, {kUberObjectEventSlot});
    BindNatives({{0, RegisterNativeFunction(NsUberObjectBase_TestQuery)},
                 {1, RegisterNativeFunction(NsUberObjectBase_RunCommand)},
                 {2, RegisterNativeFunction(NsUberObjectBase_GetSectionMarkerAnchor)},
                 {3, RegisterNativeFunction(NsUberObjectBase_GetSectionInstance)},
                 {4, RegisterNativeFunction(NsUberObjectBase_WarpTo)},
                 {5, RegisterNativeFunction(NsUberObjectBase_DetachSection)},
                 {6, RegisterNativeFunction(NsUberObjectBase_GetSectionScriptObject)},
                 {7, RegisterNativeFunction(NsUberObjectBase_GetSectionHealth)},
                 {8, RegisterNativeFunction(NsUberObjectBase_WaitForAllSectionsBirth)},
                 {9, RegisterNativeFunction(NsUberObjectBase_ApplyImpulseToSection)},
                 {10, RegisterNativeFunction(NsUberObjectBase_WakeSection)},
                 {11, RegisterNativeFunction(NsUberObjectBase_SetScoreDibsInstance)},
                 {12, RegisterNativeFunction(NsUberObjectBase_ClearScoreDibsInstance)},
                 {13, RegisterNativeFunction(NsUberObjectBase_SetSectionArming)}});
    return true;
}

namespace {

// Common entry step of the natives that work on a composite. The dynamic_cast gives null for a
// null object and for an object of another class, so callers have a single null case to handle.
UberObjectComposite* CompositeOf(ScriptObject* self) {
    const auto* object = dynamic_cast<const NsUberObjectBase*>(self);
    return object != nullptr ? GetUberObjectComposite(object->m_instance) : nullptr;
}

// Used for diagnostics only. It falls back to "(null)" for an id of 0 or less, an id not in use or
// an entry without a name, so the result can go straight to a %s.
const char* ObjectName(int32_t objectId) {
    const int32_t index = objectId > 0 ? ObjectTracker_FindInUse(objectId) : -1;
    const ObjectTrackerEntry* entry = index >= 0 ? ObjectTracker_GetEntry(index) : nullptr;
    return entry != nullptr && entry->name != nullptr ? entry->name : "(null)";
}

// The descriptor of a command or query value written for this composite's
// object and started by a type of its script's chain (the type word at
// `typeWord`); null (with the mismatch diagnostic for another object's)
// otherwise.
const UberScriptDescriptor* DescriptorFor(const UberObjectComposite& c, const uint32_t* value, const char* what,
                                          int32_t typeWord) {
    // Word 0 of the value is the descriptor's arena reference. An unset value is not a mismatch,
    // so it returns without a diagnostic.
    if (value == nullptr || value[0] == 0) return nullptr;
    const auto* d = static_cast<const UberScriptDescriptor*>(ArenaPointer(value[0]));
    if (d == nullptr) return nullptr;
    // An owner without an object gets id 0, which a descriptor with object id 0 would equal;
    // TestQuery therefore also requires a positive id.
    const int32_t own = c.owner != nullptr && c.owner->object != nullptr ? c.owner->object->objectId : 0;
    const ScriptObject* script = c.owner != nullptr ? c.owner->scriptObject : nullptr;
    const bool inChain = script != nullptr && UBEROBJECT_TypeInChain(script->GetType(), value[typeWord]);
    // Both conditions must hold. A value written for object 12 is refused on a composite of object
    // 15, and so is one for object 15 whose type word lies outside the script's chain; in that
    // second case the message prints the same name twice.
    if (d->objectId != own || !inChain) {
        QEL_DPRINTF(g_dcInstance, "uber object %s: object mismatch (%s != %s)\n", what, ObjectName(d->objectId),
                    ObjectName(own));
        return nullptr;
    }
    return d;
}

// The section of the first argument, or null with `diagnostic` written.
UberObjectSection* SectionArg(ScriptObject* self, int32_t argc, const uint32_t* args, const char* diagnostic) {
    // The section index is argument 0 in the natives that use this helper. Passing a null
    // diagnostic makes a missing section silent, for callers that report it themselves or simply
    // answer empty.
    UberObjectComposite* c = CompositeOf(self);
    UberObjectSection* section = c != nullptr ? c->GetSection(ArgI(argc, args, 0)) : nullptr;
    if (section == nullptr && diagnostic != nullptr) QEL_DPRINTF(g_dcInstance, "%s\n", diagnostic);
    return section;
}

constexpr const char* kNoSectionForDibs = "SetScoreDibsInstance() can't find a valid section to set dibs for";
constexpr const char* kNoSectionForImpulse =
    "ApplyImpulseToSection() can't find a valid section to apply an impulse";

}  // namespace

void NsUberObjectBase_GetSectionMarkerAnchor(ScriptObject* self, int32_t argc, const uint32_t* args,
                                             Ref32<void> result) {
    const UberObjectComposite* c = CompositeOf(self);
    auto* anchor = c != nullptr && c->owner != nullptr
                       ? new UberObjectSection::ModelMarkerAnchor(c->owner->introUniqueID, ArgI(argc, args, 0),
                                                                  ArgI(argc, args, 1))
                       : nullptr;
    // The new anchor belongs to this function until Set receives it, so a call without a result
    // slot has to delete it here or it leaks. With no composite the anchor is null: delete does
    // nothing, and Set is given null.
    if (result.IsNull()) {
        delete anchor;
        return;
    }
    static_cast<NtAnchor*>(result.Get())->Set(anchor);
}

void NsUberObjectBase_TestQuery(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    bool holds = false;
    const UberObjectComposite* c = CompositeOf(self);
    const auto* value = ArgRef<const uint32_t>(argc, args, 0);
    // The type word sits at index 2 here because a query value is {descriptor, id, type}; a
    // command has no id, so RunCommand passes 1.
    const UberScriptDescriptor* d = c != nullptr ? DescriptorFor(*c, value, "query", 2) : nullptr;
    const UberObjectData* data = c != nullptr ? c->Data() : nullptr;
    // The number must index the predicate table: with 4 predicates, 0 to 3 are evaluated and
    // anything else leaves the answer false.
    if (d != nullptr && data != nullptr && d->objectId > 0 && d->number >= 0 &&
        static_cast<uint32_t>(d->number) < data->queryPredicateCount)
        holds = UBEROBJECT_PredicateHolds(*c, static_cast<uint32_t>(d->number));
    // Reached on each path, so the script gets false rather than an unwritten result when the
    // value, composite or data is missing.
    ResultB(result, holds);
}

void NsUberObjectBase_RunCommand(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectComposite* c = CompositeOf(self);
    const auto* value = ArgRef<const uint32_t>(argc, args, 0);
    if (c == nullptr) return;
    if (const UberScriptDescriptor* d = DescriptorFor(*c, value, "command", 1)) c->RunCommandRow(d->number);
}

void NsUberObjectBase_WarpTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectComposite* c = CompositeOf(self);
    const auto* value = ArgRef<const NtAnchor>(argc, args, 1);
    const AnchorRef* held = value != nullptr ? value->Get() : nullptr;
    const IAnchor* anchor = held != nullptr ? held->m_anchor : nullptr;
    // A missing anchor also ends up as unit 0, so the check below covers both cases and anchor can
    // be dereferenced without another test after it.
    const int32_t unit = anchor != nullptr ? anchor->GetStreamUnitID() : 0;
    if (unit == 0) {
        QEL_DPRINTF(g_dcInstance, "Can't WarpTo a non-existent unit.\n");
        return;
    }
    if (c == nullptr || c->owner == nullptr) return;
    const int32_t index = ArgI(argc, args, 0);
    qel::Vector3 position, rotation;
    anchor->GetPosition(position);
    anchor->GetRotation(rotation);
    // The local controller takes precedence; the net controller is used only when there is no
    // local one. With neither, the network part is skipped and the section is moved on this
    // machine alone.
    const InstanceNetworkController* controller =
        c->owner->localController != nullptr ? c->owner->localController : c->owner->netController;
    if (controller != nullptr) {
        NetworkManagerPC* network = GetNetworkManager();
        // Must come before the local move: a client that carried on would place the section itself
        // as well as through the packet. The host continues past the broadcast and moves its own
        // copy below.
        if (network == nullptr || !network->IsHost()) return;   // the host's packet moves it
        WarpPacketPayload warp;
        warp.networkId = controller->networkId;
        warp.subPart = static_cast<uint8_t>(index);
        warp.unitId = unit;
        warp.from = c->owner->position;
        warp.to = position;
        warp.rotation = rotation;
        network->BroadcastPacket(WarpPacket(warp));
    }
    Instance* section = c->GetSectionInstance(index);
    if (section == nullptr) return;
    INSTANCE_SetPosition(section, &position);
    INSTANCE_SetStreamUnitID(section, unit);
    INSTANCE_SetRotation(section, &rotation);
}

void NsUberObjectBase_GetSectionInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const UberObjectComposite* c = CompositeOf(self);
    const Instance* section = c != nullptr ? c->GetSectionInstance(ArgI(argc, args, 0)) : nullptr;
    // Argument 1 is the converter; a missing section hands over word 0, the arena's "none".
    ResultConverted(result, ArgWord(argc, args, 1), section != nullptr ? ArenaOffsetOf(section) : 0);
}

void NsUberObjectBase_GetSectionScriptObject(ScriptObject* self, int32_t argc, const uint32_t* args,
                                             Ref32<void> result) {
    UberObjectSection* s = SectionArg(self, argc, args, nullptr);
    ScriptObject* object = s != nullptr ? UBEROBJECT_SectionScriptObject(*s) : nullptr;
    // While the collector is marking, a reference stored into an already scanned place could be
    // missed, so the object is shaded before it is written to the result.
    if (GC_GetPhase() == kGCPhaseMarking && object != nullptr) ShadeGCObject(object);
    if (!result.IsNull())
        StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}

// Creates the section's script object on demand and afterwards returns the same one from
// scriptRoot. A failed attempt stores nothing, so a later call tries again from the start.
ScriptObject* UBEROBJECT_SectionScriptObject(UberObjectSection& section) {
    if (auto* own = section.scriptRoot.Get<ScriptObject>()) return own;
    ScriptManager* manager = GetScriptManager();
    const uint32_t classId = INSTANCE_GetDefaultScriptId();
    ScriptType* type = classId != 0 ? ScriptSection::FindScriptType(classId) : nullptr;
    if (section.instance == nullptr || manager == nullptr || type == nullptr) return nullptr;
    ScriptObject* object = manager->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    if (object == nullptr) return nullptr;
    // The root keeps the object alive between calls and is what the first line of this function
    // finds next time.
    section.scriptRoot.Assign(object);
    INSTANCE_BindScriptInstance(object, section.instance);
    return object;
}

// Order matters: the object is stopped and unbound while the root still holds it, and only then is
// the root dropped, after which own must not be used. A section that never made a script object
// returns early and requests no collection.
void UBEROBJECT_ReleaseSectionScriptObject(UberObjectSection& section) {
    auto* own = section.scriptRoot.Get<ScriptObject>();
    if (own == nullptr) return;
    own->StopObject();
    INSTANCE_BindScriptInstance(own, nullptr);
    section.scriptRoot.Release();
    GC_RequestFullCollection(true);
}

void UBEROBJECT_RaiseEventFunction(ScriptObject* object, int32_t value, int32_t trigger) {
    if (object == nullptr) return;
    Allocator* heap = GetDefaultAllocator();
    // The script receives its argument as an arena offset, so the record is allocated from the
    // heap instead of living on the stack. Value 7 with trigger 2 becomes {7, 2, type word of the
    // object}. If the allocation fails, the event is dropped.
    auto* record = static_cast<NtUberObjectEvent*>(heap->Alloc(sizeof(NtUberObjectEvent), kMemTagMisc));
    if (record == nullptr) return;
    *record = NtUberObjectEvent{static_cast<uint32_t>(value), trigger, UBEROBJECT_TypeWord(object->GetType())};
    const uint32_t argument = ArenaOffsetOf(record);
    RaiseScriptEvent(object, NsUberObjectBaseType::Events(), kUberObjectEventSlot, 1, &argument);
    // The record lives only for the duration of the call, so its offset must not be kept beyond
    // it.
    heap->Free(record);
}

void NsUberObjectBase_DetachSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UberObjectSection* s = SectionArg(self, argc, args, nullptr); s != nullptr && s->instance != nullptr)
        INSTANCE_Detach(&s->instance->attachment);
}

void NsUberObjectBase_GetSectionHealth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const UberObjectSection* s = SectionArg(self, argc, args, nullptr);
    const HealthComponent* health = s != nullptr && s->instance != nullptr ? s->instance->health : nullptr;
    // -1 means there is no section, instance or health component, which keeps it distinct from a
    // real fraction of 0.
    ResultF(result, health != nullptr ? health->GetHealthFraction() : -1.0f);
}

void NsUberObjectBase_WakeSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectSection* s = SectionArg(self, argc, args, kNoSectionForImpulse);
    if (s != nullptr && s->instance != nullptr && s->instance->rigidBody != nullptr)
        static_cast<Body*>(s->instance->rigidBody)->Wake();
}

void NsUberObjectBase_ApplyImpulseToSection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectSection* s = SectionArg(self, argc, args, kNoSectionForImpulse);
    auto* body = s != nullptr && s->instance != nullptr ? static_cast<Body*>(s->instance->rigidBody) : nullptr;
    // Read as three consecutive floats, x, y, z. It need not be normalised, since the length is
    // divided out below.
    const auto* direction = ArgRef<const float>(argc, args, 2);
    const auto* anchor = ArgRef<const NtAnchor>(argc, args, 3);
    if (body == nullptr || direction == nullptr) return;
    const qel::Vector3 d(direction[0], direction[1], direction[2]);
    const float length = qel::Vector3Length(d);
    // The body's own position is the default point of application; an anchor that holds something
    // is asked to replace it.
    qel::Vector3 at = body->GetPosition();
    if (const AnchorRef* held = anchor != nullptr ? anchor->Get() : nullptr) held->GetPosition(at);
    // Waking comes before the length test, so a zero direction still wakes the body; the return
    // after it prevents a division by zero.
    body->Wake();
    if (length <= 0.0f) return;
    // Scales the direction so the impulse has the requested strength: strength 10 along (0, 3, 4)
    // has length 5, so k is 2 and the impulse is (0, 6, 8), of magnitude 10.
    const float k = ArgF(argc, args, 1) / length;
    body->ApplyImpulseAtPoint(qel::Vector3(d.x * k, d.y * k, d.z * k), at);
}

void NsUberObjectBase_SetScoreDibsInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectSection* s = SectionArg(self, argc, args, nullptr);
    // An argument that is not an instance object casts to null and is reported like a missing
    // section, leaving the current dibs untouched.
    const auto* object = dynamic_cast<const NsInstance*>(ArgRef<ScriptObject>(argc, args, 1));
    Instance* instance = object != nullptr ? object->m_instance : nullptr;
    if (s == nullptr || instance == nullptr) {
        QEL_DPRINTF(g_dcInstance, "%s\n", kNoSectionForDibs);
        return;
    }
    s->dibs.Set(instance);
}

void NsUberObjectBase_ClearScoreDibsInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UberObjectSection* s = SectionArg(self, argc, args, kNoSectionForDibs)) s->dibs.Set(nullptr);
}

void NsUberObjectBase_SetSectionArming(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UberObjectSection* s = SectionArg(self, argc, args, kNoSectionForDibs);
    const int32_t kind = ArgI(argc, args, 1);
    // The range check also protects the shift below, since kind 0 would shift by -1.
    if (s == nullptr || kind < 1 || kind > 3) return;
    // Kinds 1, 2 and 3 map to bits 1, 2 and 4, and only the chosen bit changes: with flags at 1,
    // switching kind 3 on gives 5, and switching it off again gives 1.
    const uint32_t bit = 1u << (kind - 1);
    if (ArgB(argc, args, 2))
        s->armingFlags |= bit;
    else
        s->armingFlags &= ~bit;
}

// Unlike the other natives it returns a sequence instead of writing a result. It passes on the
// instance without looking up the composite here.
ScriptSequence* NsUberObjectBase_WaitForAllSectionsBirth(ScriptObject* self, int32_t, const uint32_t*) {
    const auto* object = dynamic_cast<const NsUberObjectBase*>(self);
    return object != nullptr ? CreateWaitForAllSectionsBirthSequence(object->m_instance) : nullptr;
}

void UBEROBJECT_RegisterNativeClass() {
    RegisterNativeClassFactory("NsUberObjectBase", &MakeUberObjectBase);
    // The four value types share one factory, which tells them apart by the row it is given, so a
    // name added here must also be handled in UBEROBJECT_CreateValueType.
    for (const char* name : {"NtUberObjectCommand", "NtUberObjectEvent", "NtUberObjectQuery", "NtUberObjectSectionID"})
        RegisterNativeClassFactory(name, &UBEROBJECT_CreateValueType);
}

}  // namespace qel
