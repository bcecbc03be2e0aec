/*
 * Gives instance scripts their native functions and lets engine code raise events back on those
 * scripts. A native resolves the calling object to an engine instance, directly for the rows up to
 * 30 and through a proxy for rows 60 to 66, reads its arguments and acts, with a missing instance
 * giving no action or an empty answer. INSTANCE_InstallScriptNatives registers the binder; when
 * the instance class binds, the binder attaches the rows and records their function entries.
 * INSTANCE_CallRecordedNative uses those entries to call a native by row number. Game-side
 * behaviour comes through hooks that are tested for null before use.
 */
#include "instance/values/instance_natives.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "data/objects/object_definition.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance/values/instance_values.h"
#include "instance/markup/markup_item.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_dispatcher.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_type.h"
#include "data/stream/script_unit_manager.h"
#include "script/script_values.h"
#include "data/stream/unit_ref_values.h"
#include "script/sticky_values.h"

using qel::ArgB;
using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultI;
using qel::ScriptObject;

namespace {

// Set through INSTANCE_SetOccupancyValuesHook; while it is null, SetOccupancyValues does nothing.
void (*s_occupancyValues)(int32_t birthUnitId, int32_t id) = nullptr;

constexpr int32_t kMsgSwitchedOffByScript = 7;
constexpr int32_t kMsgPlayerRemoval49 = 49;
constexpr int32_t kMsgPlayerRemoval47 = 47;
constexpr int32_t kMsgScriptValue434 = 434;
constexpr int32_t kQueryFlag25 = 25;
constexpr int32_t kQueryUberObjectComposite = 79;
constexpr uint8_t kDefinitionFirstByteBit2 = 0x4;
constexpr uint32_t kDefinitionFirst40000000 = 0x40000000;
// SetSwitchedOff sets or clears these bits together with those of the second flag word below;
// IsSwitchedOff tests them one by one.
constexpr uint32_t kSwitchedOffFlags = kInstanceFlagHidden | kInstanceFlagSwitchedOffSaved;            // 0x200 | 0x8000
constexpr uint32_t kSwitchedOffFlags2 = kInstanceFlag2SwitchedOff | kInstanceFlag2SwitchedOffBy7;       // 0x200000 | 0x100000
constexpr uint32_t kFlags3Bit0 = 0x1;

// Function-table entries recorded when the instance class bound.
constexpr uint32_t kRecordedRows = 67;
// Pointers into the function table of the bound image, not copies. Rows that are not recorded, or
// that the image does not have, stay null.
qel::ScriptFunctionEntry* s_entries[kRecordedRows] = {};

// Rows 0 and 11 are bound but not recorded, and 31 to 59 have no native here, so
// INSTANCE_CallRecordedNative refuses all of these.
bool IsRecordedRow(uint32_t row) { return (row >= 1 && row <= 10) || (row >= 12 && row <= 30) || (row >= 60 && row <= 66); }

// Keeps the low eight bits of the definition's flags: 0x12345604 gives 0x04. Without a definition
// block the result is 0, so every bit test on it fails.
uint8_t DefinitionFirstByte(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

// Natives below 60 reach the instance through the script object itself.
Instance* Direct(ScriptObject* self) {
    // The cast gives null for a null object and for one of another class. The instance pointer can
    // be null as well, so callers test the result.
    auto* object = dynamic_cast<qel::NsInstance*>(self);
    return object != nullptr ? object->m_instance : nullptr;
}

// Natives from 60 on go proxy -> instance object -> bound instance.
Instance* ViaProxy(ScriptObject* self) {
    if (self == nullptr) return nullptr;
    // The native part is first viewed as its common base, so that the dynamic cast can reject a
    // proxy of another kind.
    auto* proxy = dynamic_cast<qel::NeInstance*>(static_cast<qel::NeCoreBase*>(self->GetNativePart()));
    return proxy != nullptr ? Direct(proxy->m_instanceObject) : nullptr;
}

// The anchor returned still belongs to the script value that holds it; callers use it during the
// call and do not delete it.
qel::IAnchor* AnchorArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* value = ArgRef<NtAnchor>(argc, args, i);
    const AnchorRef* held = value != nullptr ? value->Get() : nullptr;
    return held != nullptr ? held->m_anchor : nullptr;
}

// A new anchor into an anchor result slot (null empties it).
void ResultAnchor(Ref32<void> result, qel::IAnchor* anchor) {
    // This function takes over the anchor passed in, so with no slot to receive it the anchor has
    // to be deleted here or it would leak.
    if (result.IsNull()) {
        delete anchor;
        return;
    }
    static_cast<NtAnchor*>(result.Get())->Set(anchor);
}

void ResultObject(Ref32<void> result, ScriptObject* object) {
    // While the collector is marking, the slot's holder may already have been scanned. Shading the
    // object keeps it from being missed and freed although a fresh reference to it exists.
    if (qel::GC_GetPhase() == qel::kGCPhaseMarking) qel::ShadeGCObject(object);
    if (!result.IsNull())
        qel::StoreReference(static_cast<Ref32<qel::GCObject>*>(result.Get()), static_cast<qel::GCObject*>(object));
}

// Without the hook the game counts as offline.
bool IsOnline() {
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    return hooks.isOnline != nullptr && hooks.isOnline();
}

// --- natives ---------------------------------------------------------------------

void DebugPrint(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

void RaiseGlobalsEvent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // The event carries nothing about the instance, but a script object without one still may not
    // raise it.
    if (Direct(self) == nullptr) return;
    qel::ScriptManager* m = GetScriptManager();
    if (ScriptObject* globals = m != nullptr ? m->GetGameGlobalsObject() : nullptr)
        qel::RaiseScriptEvent(globals, qel::NsGameGlobalsBaseType::Events(), 0, 0, nullptr);
}

// Event 9 with the int on the object of the current stream unit.
void RaiseCurrentUnitEvent(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SCRIPT_RaiseCurrentUnitEvent(qel::ArgI(argc, args, 0));
}

void GetAnchor(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    // The anchor is built from the intro's unique id and not from the instance pointer.
    ResultAnchor(result, i != nullptr ? new qel::BaseInstanceAnchor(i->introUniqueID) : nullptr);
}
void GetBoneAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* i = Direct(self);
    ResultAnchor(result, i != nullptr ? new qel::BaseInstanceBoneAnchor(i->introUniqueID, ArgI(argc, args, 0)) : nullptr);
}
void GetModelMarkerAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* i = Direct(self);
    ResultAnchor(result, i != nullptr ? new qel::ModelMarkerAnchor(i->introUniqueID, ArgI(argc, args, 0)) : nullptr);
}
// A null model marker gives an empty anchor rather than a stale one.
void GetModelMarkerAnchorOf(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* i = Direct(self);
    const auto* marker = ArgRef<NtModelMarker>(argc, args, 0);
    // The third word of the marker value takes the place of the int argument that
    // GetModelMarkerAnchor reads.
    ResultAnchor(result, i != nullptr && marker != nullptr ? new qel::ModelMarkerAnchor(i->introUniqueID, marker->words[2])
                                                           : nullptr);
}

void Destroy(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    Instance* i = Direct(self);
    if (i == nullptr) return;
    // Definitions with this bit are only sent a message; the sounds and the removal below are not
    // touched for them.
    if (DefinitionFirstByte(i) & kDefinitionFirstByteBit2) {
        INSTANCE_PostMessage(i, kMsgRemoveSpecial, 0);
        return;
    }
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    // Done while the instance is certainly still there, before either way of ending it.
    INSTANCE_CommandSounds(i, kSoundCommandStop);
    const bool networked = hooks.isNetworkedKind != nullptr && hooks.isNetworkedKind(i);
    // Only an online game, a networked kind and no local controller together lead to the dying
    // state. If one of the three does not hold, for example offline, the instance is removed
    // directly.
    if (!IsOnline() || !networked || i->localController != nullptr)
        INSTANCE_Remove(i);
    else
        INSTANCE_SetDying(i);
}

void Reset(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    auto* object = dynamic_cast<qel::NsInstance*>(self);
    // Goes through the script object's own Reset, for which INSTANCE_InstallScriptNatives supplies
    // ResetBody, and so reaches NsInstance_Reset.
    if (object != nullptr && object->m_instance != nullptr) object->Reset();
}

void SetSwitchedOff(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    if (i == nullptr) return;
    const bool off = ArgB(argc, args, 0);
    // An instance with a message handler gets the request as message 7 with 1 or 0, and its flags
    // are left to the handler. Only instances without one have their flags written here.
    if (i->messageHandler != nullptr) {
        INSTANCE_PostMessage(i, kMsgSwitchedOffByScript, off ? 1 : 0);
        return;
    }
    if (off) {
        i->flags |= kSwitchedOffFlags;
        i->flags2 |= kSwitchedOffFlags2;
    } else {
        i->flags &= ~kSwitchedOffFlags;
        i->flags2 &= ~kSwitchedOffFlags2;
    }
}

void IsSwitchedOff(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    // Being hidden is not enough: 0x200 alone answers false. After SetSwitchedOff has written the
    // flags itself, 0x200, 0x8000 and 0x200000 are all set and the answer is true. For definitions
    // with bit 2 the 0x8000 bit is not required.
    ResultB(result, i != nullptr && (i->flags & kInstanceFlagHidden) && (i->flags2 & kInstanceFlag2SwitchedOff) &&
                        ((DefinitionFirstByte(i) & kDefinitionFirstByteBit2) ||
                         (i->flags & kInstanceFlagSwitchedOffSaved)));
}

void GetIntroUniqueID(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    ResultI(result, i != nullptr ? static_cast<int32_t>(i->introUniqueID) : 0);
}

void PostMessage49Or47(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Instance* i = Direct(self))
        INSTANCE_PostMessage(i, ArgB(argc, args, 0) ? kMsgPlayerRemoval49 : kMsgPlayerRemoval47, 0);
}

void QueryFlag25(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    ResultB(result, i != nullptr && INSTANCE_Query(i, kQueryFlag25) != 0);
}

void SetAllMarkupEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    // An instance without a markup list has nothing to switch, and IsMarkupEnabled answers false
    // for it.
    if (i == nullptr || i->markup == nullptr) return;
    if (ArgB(argc, args, 0)) MarkupList::EnableAll(i->markup);
    else MarkupList::DisableAll(i->markup);
}
void SetMarkupEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    if (i != nullptr && i->markup != nullptr) MarkupList::SetItemEnabled(i->markup, ArgI(argc, args, 0), ArgB(argc, args, 1));
}
void IsMarkupEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* i = Direct(self);
    ResultB(result, i != nullptr && i->markup != nullptr && MarkupList::IsItemEnabled(i->markup, ArgI(argc, args, 0)));
}

void SetFlags3Bit0Clear(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    if (i == nullptr) return;
    // The sense is inverted: true clears the bit and false sets it. IsFlags3Bit0Clear reads it the
    // same way round, so a script gets back the value it passed.
    if (ArgB(argc, args, 0)) i->flags3 &= ~kFlags3Bit0;
    else i->flags3 |= kFlags3Bit0;
}
void IsFlags3Bit0Clear(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    // Without an instance the answer is false, although no bit is set anywhere.
    ResultB(result, i != nullptr && (i->flags3 & kFlags3Bit0) == 0);
}

void WarpAttachTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    qel::IAnchor* anchor = AnchorArg(argc, args, 0);
    if (i != nullptr && anchor != nullptr) anchor->WarpAttach(i);
}
void LinkAttachTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    qel::IAnchor* anchor = AnchorArg(argc, args, 0);
    if (i != nullptr && anchor != nullptr) anchor->LinkAttach(i);
}
void Detach(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    Instance* i = Direct(self);
    if (i == nullptr) return;
    // Mini instances are turned away before their attachment is used.
    if (i->flags & kInstanceFlagMini) {
        QEL_DPRINTF(g_dcInstance, "MiniInstances are not supported by Detach\n");
        return;
    }
    INSTANCE_Detach(&i->attachment);
}
void WarpTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    const auto* value = ArgRef<NtAnchor>(argc, args, 0);
    if (i != nullptr && value != nullptr) {
        // A value that holds no reference is passed on as an empty one. NsInstance_WarpTo then
        // reports the missing unit, whereas a null pointer would make it return without a word.
        AnchorRef empty;
        NsInstance_WarpTo(i, value->Get() != nullptr ? value->Get() : &empty);
    }
}
void SetPosition(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    const auto* v = ArgRef<qel::ScriptVector>(argc, args, 0);
    if (i == nullptr || v == nullptr) return;
    const qel::Vector3 p(v->x, v->y, v->z);
    INSTANCE_SetPosition(i, &p);
}
void SetRotationFromAnchor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = Direct(self);
    if (i == nullptr) return;
    qel::IAnchor* anchor = AnchorArg(argc, args, 0);
    // Unit 0 means the anchor leads nowhere, so its rotation is not asked for. Only the rotation
    // is taken over; the position stays.
    if (anchor == nullptr || anchor->GetStreamUnitID() == 0) {
        QEL_DPRINTF(g_dcInstance, "Can't WarpTo a non-existent unit.\n");
        return;
    }
    qel::Vector3 r;
    anchor->GetRotation(r);
    INSTANCE_SetRotation(i, &r);
}
void GetUnit(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    // The slot is written even without an instance, with unit 0, so the script does not read an
    // old reference.
    INSTANCE_StoreUnitReference(result, i != nullptr ? i->streamUnitID : 0);
}
// Answers like GetIntroUniqueID, but also logs when the script object has no instance bound.
void GetIntroUniqueIDChecked(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = Direct(self);
    if (i == nullptr)
        QEL_DPRINTF(g_dcScriptCritical, "Instance::Bind FAILED, probably due to an uninitialized script data member.\n");
    ResultI(result, i != nullptr ? static_cast<int32_t>(i->introUniqueID) : 0);
}

void PostMessage434(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The int goes through uint32_t before it is widened, so on a 64-bit target -1 arrives as
    // 0xFFFFFFFF and is not sign-extended.
    if (Instance* i = ViaProxy(self))
        INSTANCE_PostMessage(i, kMsgScriptValue434, static_cast<uintptr_t>(static_cast<uint32_t>(ArgI(argc, args, 0))));
}
void SetFlagBit200(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = ViaProxy(self);
    if (i == nullptr) return;
    const bool on = ArgB(argc, args, 0);
    // Accepts null because the section hook may have no instance for an index.
    const auto set = [on](Instance* target) {
        if (target == nullptr) return;
        if (on) target->flags |= kInstanceFlagHidden;
        else target->flags &= ~kInstanceFlagHidden;
    };
    // A composite passes the bit to its sections, not to itself.
    if (INSTANCE_Query(i, kQueryUberObjectComposite) != 0) {
        const InstanceGameHooks& game = INSTANCE_GetGameHooks();
        // Without the count hook the count is -1 and the loop does not run; the composite itself
        // is left unchanged in that case too.
        const int32_t count = game.compositeSectionCount != nullptr ? game.compositeSectionCount(i) : -1;
        for (int32_t k = 0; game.compositeSection != nullptr && k < count; ++k) set(game.compositeSection(i, k));
        return;
    }
    set(i);
}
void SetPartVisible(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Instance* i = ViaProxy(self)) INSTANCE_NativeSetPartVisible(i, ArgI(argc, args, 0), ArgB(argc, args, 1));
}
void SetFlags2Bit8000(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = ViaProxy(self);
    if (i == nullptr) return;
    if (!ArgB(argc, args, 0)) {
        i->flags2 &= ~kInstanceFlag2Definition40000000;
        return;
    }
    // Clearing is always allowed, but the flag is set only if the definition carries 0x40000000. A
    // script can thus restore the flag but not give it to an object that is not defined with it.
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(i);
    if (block != nullptr && (block->flags & kDefinitionFirst40000000)) i->flags2 |= kInstanceFlag2Definition40000000;
}
// The occupancy map's records and values come with the map itself; the value
// and the birth unit are checked here so the call has what it needs.
void SetOccupancyValues(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* i = ViaProxy(self);
    const auto* value = ArgRef<uint32_t>(argc, args, 0);
    if (i == nullptr || value == nullptr || i->birthUnitID == 0) return;
    // The value's id is its second word.
    if (s_occupancyValues != nullptr) s_occupancyValues(i->birthUnitID, static_cast<int32_t>(value[1]));
}
void IsPlayer(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = ViaProxy(self);
    ResultB(result, i != nullptr && (i->flags & kInstanceFlagPlayer));
}
void GetPlayerScript(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* i = ViaProxy(self);
    // For an instance that is not the player, null is stored, which empties the result slot.
    ResultObject(result, i != nullptr && (i->flags & kInstanceFlagPlayer) ? i->scriptObject : nullptr);
}

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
// The row keeps the 32-bit number that registration returns, not a pointer;
// INSTANCE_CallRecordedNative turns it back into a function with GetNativeFunction.
void Add(Rows& rows, uint32_t row, qel::ImmediateNative f) { rows.emplace_back(row, qel::RegisterNativeFunction(f)); }

void BindInstanceNatives(qel::NativeScriptType* native, qel::ScriptType* type) {
    // Native classes derived from the instance class bind through the same
    // type code; only the instance class itself gets these rows, and only its
    // entries are the ones recorded.
    if (native == nullptr || std::strcmp(native->GetTypeName(), "instance") != 0) return;
    qel::BindNativeRows(native, INSTANCE_ScriptNativeRows());
    // Entries of an earlier bind point into that bind's image, so they are dropped before the new
    // ones are taken.
    std::memset(s_entries, 0, sizeof s_entries);
    qel::ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    const uint32_t count = image != nullptr ? qel::CountedLength(image->functions) : 0;
    // Limited by the image as well as by the table: an image with 31 functions fills rows up to 30
    // and leaves 60 to 66 null.
    for (uint32_t row = 0; row < kRecordedRows && row < count; ++row)
        if (IsRecordedRow(row)) s_entries[row] = &image->functions.Get()[row];
}

// Adapts NsInstance_Reset to the reset callback, which has no use for the new instance it returns.
void ResetBody(qel::NsInstance* object) { NsInstance_Reset(object); }

qel::NativeScriptType* ValueFactory(const qel::NativeTypeRow& row) { return INSTANCE_CreateValueType(row); }

}  // namespace

// Built once, on the first call. Binding and the fallback in INSTANCE_CallRecordedNative therefore
// work with the same function numbers.
const Rows& INSTANCE_ScriptNativeRows() {
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, DebugPrint);
        Add(r, 1, DebugPrint);
        Add(r, 2, RaiseGlobalsEvent);
        Add(r, 3, RaiseCurrentUnitEvent);
        // Several script functions share one native, so a change to it shows in each of these
        // rows.
        for (uint32_t row : {4u, 6u}) Add(r, row, GetAnchor);
        for (uint32_t row : {5u, 7u}) Add(r, row, GetBoneAnchor);
        Add(r, 8, GetModelMarkerAnchor);
        Add(r, 9, GetModelMarkerAnchorOf);
        Add(r, 10, Destroy);
        Add(r, 11, Reset);
        Add(r, 12, SetSwitchedOff);
        Add(r, 13, IsSwitchedOff);
        for (uint32_t row : {14u, 15u}) Add(r, row, GetIntroUniqueID);
        Add(r, 16, PostMessage49Or47);
        Add(r, 17, QueryFlag25);
        Add(r, 18, SetAllMarkupEnabled);
        Add(r, 19, SetMarkupEnabled);
        Add(r, 20, IsMarkupEnabled);
        Add(r, 21, SetFlags3Bit0Clear);
        Add(r, 22, IsFlags3Bit0Clear);
        Add(r, 23, WarpAttachTo);
        Add(r, 24, LinkAttachTo);
        Add(r, 25, Detach);
        Add(r, 26, WarpTo);
        Add(r, 27, SetPosition);
        Add(r, 28, SetRotationFromAnchor);
        Add(r, 29, GetUnit);
        Add(r, 30, GetIntroUniqueIDChecked);
        // From here on the natives use ViaProxy. A native moved across the gap between 30 and 60
        // needs the other way of finding its instance, and a new row also has to be added to
        // IsRecordedRow to be callable from engine code.
        Add(r, 60, PostMessage434);
        Add(r, 61, SetFlagBit200);
        Add(r, 62, SetPartVisible);
        Add(r, 63, SetFlags2Bit8000);
        Add(r, 64, SetOccupancyValues);
        Add(r, 65, IsPlayer);
        Add(r, 66, GetPlayerScript);
        return r;
    }();
    return rows;
}

void INSTANCE_SetOccupancyValuesHook(void (*hook)(int32_t birthUnitId, int32_t id)) { s_occupancyValues = hook; }

// Must run before the instance class binds, because the binder set here is what attaches the rows
// and records the entries.
void INSTANCE_InstallScriptNatives() {
    // Sticky values are keyed by the intro's unique id. The hook reads it straight from the
    // instance, so it has to be given a valid pointer.
    qel::Stickies::SetInstanceKeyHook(
        [](const Instance* instance) { return static_cast<int32_t>(instance->introUniqueID); });
    qel::NsInstanceType::SetNativeBinder(BindInstanceNatives);
    qel::NsInstance::SetResetFunction(ResetBody);
    qel::AddNativeClassFactory(ValueFactory);
}

// Returns true when a native was called, which does not mean that it did anything: the native
// makes its own check for an instance. False means an unrecorded row or one without an immediate
// native.
bool INSTANCE_CallRecordedNative(ScriptObject* object, uint32_t row, int32_t argc, const uint32_t* args,
                                 Ref32<void> result) {
    if (object == nullptr || row >= kRecordedRows || !IsRecordedRow(row)) return false;
    // Read from the image's entry at call time. A value of 0, or no entry at all, leads to the
    // search through the static rows below.
    uint32_t function = s_entries[row] != nullptr ? s_entries[row]->nativeFunction : 0;
    if (function == 0) {
        // A class bound without that row still answers with the native itself.
        for (const auto& [r, f] : INSTANCE_ScriptNativeRows())
            if (r == row) function = f;
    }
    const qel::NativeFunction native = qel::GetNativeFunction(function);
    // Only natives that finish within the call can be run from here, so one without an immediate
    // form is refused.
    if (native.immediate == nullptr) return false;
    native.immediate(object, argc, args, result);
    return true;
}

void INSTANCE_RaiseScriptEvent(Instance* instance, uint32_t event, int32_t argc, const uint32_t* args) {
    // An instance without a script object has nobody to receive the event, so it is dropped.
    if (instance == nullptr || instance->scriptObject == nullptr) return;
    qel::RaiseScriptEvent(instance->scriptObject, qel::NsInstanceType::Events(), event, argc, args);
}

void qel::NsInstance::RaiseEvent70(ScriptObject* object, int32_t a, int32_t b) {
    if (object == nullptr) return;
    // Event arguments travel as raw 32-bit words, so a negative int keeps its bits: -1 is sent as
    // 0xFFFFFFFF.
    const uint32_t args[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    qel::RaiseScriptEvent(object, qel::NsInstanceType::Events(), kInstanceEventUsed, 2, args);
}

void NsInstance_RaiseEvent70(Instance* instance, int32_t a, int32_t b) {
    if (instance != nullptr) qel::NsInstance::RaiseEvent70(instance->scriptObject, a, b);
}

// Raises the very same event as NsInstance_RaiseEvent70, so a script can tell the two only by the
// values of a and b.
void NsInstance_RaiseReleaseEvent(Instance* instance, int32_t a, int32_t b) { NsInstance_RaiseEvent70(instance, a, b); }

Instance* INSTANCE_OfScriptObject(ScriptObject* object) { return Direct(object); }

// Marks the current instance as killed and introduces a new one from the same intro record. Null
// means that no new instance was made, because the instance, its intro or the loaded birth unit is
// missing.
Instance* NsInstance_Reset(qel::NsInstance* object) {
    Instance* instance = object != nullptr ? object->m_instance : nullptr;
    if (instance == nullptr) return nullptr;
    auto* intro = static_cast<LevelIntro*>(const_cast<void*>(instance->intro));
    if (intro == nullptr) {
        QEL_DPRINTF(g_dcInstance, "NsInstance::Reset failed, intro not found for %u\n", instance->introUniqueID);
        return nullptr;
    }
    const int32_t birthUnit = instance->birthUnitID;
    // From here on the old instance is marked and its intro record removed, even if the check on
    // the birth unit then ends the reset without a replacement.
    instance->flags |= kInstanceFlagKilled;
    if (const auto remove = INSTANCE_GetGameHooks().removeIntroRecord) remove(instance->introUniqueID);
    // The intro lives in its birth unit's data: once that unit is gone the
    // record is gone with it and must not be read.
    StreamUnit* unit = STREAM_GetStreamUnitWithID(birthUnit);
    // The saved intro pointer is only compared, not read. The lookup by id has to return the very
    // same address, so a unit that was unloaded and came back elsewhere in memory is also turned
    // down.
    if (unit == nullptr || STREAM_FindIntroByUniqueId(unit->level, static_cast<int32_t>(instance->introUniqueID)) != intro) {
        QEL_DPRINTF(g_dcInstance, "NsInstance::Reset: birth unit %d of intro %u is not loaded; not introduced again\n",
                    birthUnit, instance->introUniqueID);
        return nullptr;
    }
    // The record has just been confirmed as part of the loaded unit, so it may be read again here.
    return INSTANCE_Introduce(intro, birthUnit, 0, true);
}

void NsInstance_WarpTo(Instance* instance, const AnchorRef* anchorRef) {
    if (instance == nullptr || anchorRef == nullptr) return;
    // May be null: the hook below is still asked, and the unit id then comes out as 0, which ends
    // the warp with a log line.
    const qel::IAnchor* anchor = anchorRef->m_anchor;
    // The player's instant respawn and the co-op side of the warp are the
    // game's; a client leaves the move to the host's packet.
    if (const auto before = INSTANCE_GetGameHooks().beforeWarp; before != nullptr && !before(instance, anchor)) return;
    const int32_t unitId = anchor != nullptr ? anchor->GetStreamUnitID() : 0;
    if (unitId == 0) {
        QEL_DPRINTF(g_dcInstance, "Can't WarpTo a non-existent unit.\n");
        return;
    }
    qel::Vector3 position;
    qel::Vector3 rotation;
    // Both are read before anything moves, since an anchor tied to the warped instance could
    // answer differently afterwards.
    anchor->GetPosition(position);
    anchor->GetRotation(rotation);
    // A player is placed by the player's own warp, which also stops its
    // motion; any other instance is moved.
    const auto place = INSTANCE_GetGameHooks().placePlayer;
    // Without the placePlayer hook the player is moved like any other instance.
    if ((instance->flags & kInstanceFlagPlayer) != 0 && place != nullptr)
        place(instance, position);
    else
        INSTANCE_SetPosition(instance, &position);
    // The player's hook receives only the position, so unit and rotation are set here for both
    // cases.
    INSTANCE_SetStreamUnitID(instance, unitId);
    INSTANCE_SetRotation(instance, &rotation);
}

void INSTANCE_StoreUnitReference(Ref32<void> result, int32_t unitId) { qel::StoreUnitRefResult(result, unitId); }

void INSTANCE_AnnounceBirthOnDemand(Instance* instance, bool networked) {
    // Does nothing for a null instance or when the game has set no hook.
    if (const auto announce = INSTANCE_GetGameHooks().announceBirthOnDemand; instance != nullptr && announce != nullptr)
        announce(instance, networked);
}

void INSTANCE_RaiseSplineRangeEvents(Instance* instance, uint32_t eventArg, const SplineFrameMarker* markers,
                                     int32_t count, uint32_t playerFlags, int16_t previousFrame, int16_t newFrame) {
    // An event argument of 0 switches the events off altogether.
    if (instance == nullptr || eventArg == 0 || markers == nullptr || count <= 0) return;
    // Sent to the script as the third argument; -1 travels as 0xFFFFFFFF.
    const int32_t direction = (playerFlags & 0x100) ? -1 : 1;
    for (int32_t k = 0; k < count; ++k) {
        const SplineFrameMarker& m = markers[k];
        // Both ends belong to the range. With a marker from 10 to 20, going from frame 8 to 12
        // raises event 54 and going from 12 to 25 raises event 55.
        const bool nowIn = newFrame >= m.first && newFrame <= m.last;
        const bool wasIn = previousFrame >= m.first && previousFrame <= m.last;
        // Only a change between outside and inside counts, so moving from 12 to 15 within that
        // range raises nothing. Each marker is judged by itself, and one step can raise events for
        // several of them.
        if (nowIn == wasIn) continue;
        const uint32_t args[3] = {eventArg, static_cast<uint32_t>(m.key), static_cast<uint32_t>(direction)};
        INSTANCE_RaiseScriptEvent(instance, nowIn ? 54 : 55, 3, args);
    }
}
