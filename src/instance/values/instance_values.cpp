/*
 * Implements the value types that scripts hold by value: anchors, markers, model markers, markups
 * and instance references. INSTANCE_CreateValueType picks a type class by the row's class name;
 * that class then constructs, copies and destroys values at addresses it is given and lists the
 * native functions by index. Those natives receive the value's address as self and cast it back.
 * Markup values also share a registry, which they join on construction and leave on destruction.
 * Instance references hold just an intro id and look up the instance again on use, while
 * InstanceRef::Birth creates one on demand.
 */
#include "instance/values/instance_values.h"

#include <cstring>
#include <new>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/anchor.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/script_dispatcher.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "script/sticky_values.h"

using qel::ArgB;
using qel::ArgF;
using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultI;
using qel::ScriptObject;

namespace {

void ResultVector(Ref32<void> result, const qel::Vector3& v) {
    // The components go through a plain array so that exactly sixteen bytes, x, y, z and w in that
    // order, reach the result slot.
    const float words[4] = {v.x, v.y, v.z, v.w};
    qel::ResultWords(result, words, 16);
}

void ResultObject(Ref32<void> result, ScriptObject* object) {
    // Handed to script data: shaded so a running mark does not miss it.
    if (qel::GC_GetPhase() == qel::kGCPhaseMarking) qel::ShadeGCObject(object);
    if (!result.IsNull())
        qel::StoreReference(static_cast<Ref32<qel::GCObject>*>(result.Get()), static_cast<qel::GCObject*>(object));
}

const char* TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

// --- shared ---------------------------------------------------------------

bool NativeRef_Equals(const void* value, const void* other) {
    // Compares only the first 32 bits of the two values, and zero counts as empty: 7 and 7 are
    // equal, while 0 and 0 are not, nor is a value with a zero first word equal to itself. memcpy
    // avoids reading the values through an unrelated type.
    if (value == nullptr || other == nullptr) return false;
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, value, 4);
    std::memcpy(&b, other, 4);
    return a != 0 && a == b;
}

// --- NtAnchor ---------------------------------------------------------------

void NtAnchor::Set(qel::IAnchor* anchor) {
    // The AnchorRef block is allocated on the first non-null anchor, so a value that never held
    // one costs no memory. Once the block exists, setting null keeps it and only empties it;
    // AnchorOf answers null in both states.
    AnchorRef* held = holder.Get();
    if (held == nullptr && anchor == nullptr) return;
    if (held == nullptr) {
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(AnchorRef), qel::kMemTagMisc);
        held = new (block) AnchorRef();
        holder = held;
    }
    *held = AnchorRef(anchor);
}

namespace {

// Undoes NtAnchor::Set. The block was built with placement new, so its destructor is called by
// hand before the memory goes back to the same allocator. Clearing the holder makes a second call
// do nothing.
void DestroyAnchor(NtAnchor* value) {
    if (AnchorRef* held = value->holder.Get()) {
        held->~AnchorRef();
        qel::GetDefaultAllocator()->Free(held);
    }
    value->holder = nullptr;
}

// An anchor value's anchor, or null for a null or empty value.
qel::IAnchor* AnchorOf(const NtAnchor* value) {
    const AnchorRef* held = value != nullptr ? value->Get() : nullptr;
    return held != nullptr ? held->m_anchor : nullptr;
}

// For value types the self parameter carries the address of the value and not a script object, so
// it must be cast back before use and never be treated as an object.
NtAnchor* AnchorSelf(ScriptObject* self) { return reinterpret_cast<NtAnchor*>(self); }

// The output is zeroed first, so a null or empty anchor value reads as the origin.
void AnchorPosition(const NtAnchor* value, qel::Vector3& out) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (qel::IAnchor* a = AnchorOf(value)) a->GetPosition(out);
}
// As with positions, a null or empty anchor value reads as a zero rotation.
void AnchorRotation(const NtAnchor* value, qel::Vector3& out) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (qel::IAnchor* a = AnchorOf(value)) a->GetRotation(out);
}

void AnchorGetPosition(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::Vector3 p;
    AnchorPosition(AnchorSelf(self), p);
    ResultVector(result, p);
}
// A null argument gives a zero vector rather than leaving the slot stale.
void AnchorVectorTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The result is the argument's position minus self's, with w at 0: from (1, 2, 3) to (4, 6, 3)
    // gives (3, 4, 0). An empty anchor on either side takes part as the origin.
    const auto* other = ArgRef<NtAnchor>(argc, args, 0);
    qel::Vector3 d(0.0f, 0.0f, 0.0f, 0.0f);
    if (other != nullptr) {
        qel::Vector3 from;
        qel::Vector3 to;
        AnchorPosition(AnchorSelf(self), from);
        AnchorPosition(other, to);
        d = qel::Vector3(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    }
    ResultVector(result, d);
}
void AnchorRotationTo(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // This is a plain difference per component with no wrapping of angles: from 3 to -3 gives -6.
    // A null argument gives zeros, as in AnchorVectorTo.
    const auto* other = ArgRef<NtAnchor>(argc, args, 0);
    qel::Vector3 d(0.0f, 0.0f, 0.0f, 0.0f);
    if (other != nullptr) {
        qel::Vector3 from;
        qel::Vector3 to;
        AnchorRotation(AnchorSelf(self), from);
        AnchorRotation(other, to);
        d = qel::Vector3(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
    }
    ResultVector(result, d);
}
// Builds the rotation matrix from the anchor's three angles and returns one of its rows, 0 for X,
// 1 for Y and 2 for Z. An empty anchor has zero rotation, so its rows are the unrotated axes.
void AnchorAxis(ScriptObject* self, Ref32<void> result, int row) {
    qel::Vector3 r;
    AnchorRotation(AnchorSelf(self), r);
    qel::Matrix4 m;
    qel::Matrix4BuildRotationXYZ(m, qel::Vector3(r.x, r.y, r.z));
    qel::ResultWords(result, m.m[row], 16);
}
void AnchorAxisX(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { AnchorAxis(self, result, 0); }
void AnchorAxisY(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { AnchorAxis(self, result, 1); }
void AnchorAxisZ(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { AnchorAxis(self, result, 2); }

// The number paired with each function is its index in the type's function table, by which scripts
// reach it, so the pairs must keep their numbers when functions are added or moved.
class NtAnchorScriptType : public qel::NativeValueType<NtAnchor> {
public:
    explicit NtAnchorScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, AnchorGetPosition}, {1, AnchorVectorTo}, {2, AnchorRotationTo}, {3, AnchorAxisX},
                                {4, AnchorAxisY}, {5, AnchorAxisZ}}) {}
    // The source is ignored: an anchor value starts empty whatever the script data holds.
    void ConstructValue(void* address, const void*) override { new (address) NtAnchor{}; }
    void DestructValue(void* address) override { DestroyAnchor(static_cast<NtAnchor*>(address)); }
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<NtAnchor*>(destination);
        const auto* from = static_cast<const NtAnchor*>(source);
        // A null source leaves the destination as it was, whereas an empty source empties it.
        // Copying a value onto itself is stopped here, before a needless clone.
        if (from == nullptr || to == from) return;
        qel::IAnchor* anchor = AnchorOf(from);
        // The destination receives a clone, so the two values do not hold the same anchor pointer
        // and can be destroyed separately.
        to->Set(anchor != nullptr ? anchor->Clone() : nullptr);
    }
};

// --- NtMarker / NtModelMarker ---------------------------------------------------

int32_t SixteenBits(const void* source) {
    // The 16 bits are sign-extended, so the bytes FF FF become -1. A null source reads as 0, and
    // memcpy puts no alignment demand on the script data.
    int16_t v = 0;
    if (source != nullptr) std::memcpy(&v, source, 2);
    return v;
}

void MarkerEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, NativeRef_Equals(self, ArgRef<NtMarker>(argc, args, 0)));
}
void MarkerGetAnchor(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // This test comes before the new below, because without a slot nothing would take over the
    // created anchor.
    if (result.IsNull()) return;
    const auto* marker = reinterpret_cast<const NtMarker*>(self);
    // The slot must already hold a constructed NtAnchor: Set reads its holder, and stray bytes
    // there would be taken for an existing AnchorRef.
    static_cast<NtAnchor*>(result.Get())->Set(marker != nullptr ? new qel::MarkerAnchor(marker->id) : nullptr);
}

class NtMarkerScriptType : public qel::NativeValueType<NtMarker> {
public:
    explicit NtMarkerScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, MarkerEquals}, {1, MarkerGetAnchor}}) {}
    void ConstructValue(void* address, const void* source) override {
        new (address) NtMarker{SixteenBits(source), 0};
    }
    // Only the id is copied; the destination's other member keeps its value.
    void CopyValue(void* destination, const void* source) override {
        if (source != nullptr && destination != source)
            static_cast<NtMarker*>(destination)->id = static_cast<const NtMarker*>(source)->id;
    }
};

// Compares the whole words array, unlike NativeRef_Equals, so two all-zero model markers are
// equal. A null on either side gives false.
void ModelMarkerEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* a = reinterpret_cast<const NtModelMarker*>(self);
    const auto* b = ArgRef<NtModelMarker>(argc, args, 0);
    ResultB(result, a != nullptr && b != nullptr && std::memcmp(a->words, b->words, sizeof a->words) == 0);
}

class NtModelMarkerScriptType : public qel::NativeValueType<NtModelMarker> {
public:
    explicit NtModelMarkerScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, ModelMarkerEquals}}) {}
    // Source: {s16 value, pad, word, word}.
    void ConstructValue(void* address, const void* source) override {
        // The braces zero the whole value first, so a null source leaves a defined, all-zero
        // marker.
        auto* v = new (address) NtModelMarker{};
        if (source == nullptr) return;
        v->words[0] = SixteenBits(source);
        // Bytes 2 and 3 of the source are padding and are skipped: bytes 0 and 1 went into
        // words[0], and bytes 4 to 11 are stored from words[1] onwards.
        std::memcpy(&v->words[1], static_cast<const uint8_t*>(source) + 4, 8);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

// --- NtMarkup -----------------------------------------------------------------------

qel::DynArray<NtMarkup*>* s_markupRegistry = nullptr;

}  // namespace

qel::DynArray<NtMarkup*>& NtMarkup_GetRegistry() {
    // The array is created on first use, so callers do not depend on the order in which static
    // objects are initialised. It stores raw addresses, so a registered value must stay where it
    // is until it is unregistered.
    if (s_markupRegistry == nullptr) s_markupRegistry = new qel::DynArray<NtMarkup*>();
    return *s_markupRegistry;
}

// The id member points at an integer in script data, which is read again on every call. A null
// pointer reads as 0.
int32_t NtMarkup::MarkupId() const {
    const int32_t* at = id.Get();
    return at != nullptr ? *at : 0;
}

MarkupItem* NtMarkup::GetMarkupItem() const {
    if (id.IsNull()) return nullptr;
    VQMarkupManager* manager = GetMarkupManager();
    if (manager == nullptr) return nullptr;
    // Markup ids are looked up together with an intro id. It stays 0 when the owner is a unit or
    // is not set, and is filled in only for an instance owner.
    uint32_t introUniqueID = 0;
    auto* object = static_cast<ScriptObject*>(owner.Get());
    if (dynamic_cast<qel::NsInstance*>(object) != nullptr) {
        // The owner's own native 14 answers its intro unique id.
        // The result slot must lie in the arena, like any script data.
        auto* word = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        *word = 0;
        INSTANCE_CallRecordedNative(object, 14, 0, nullptr, Ref32<void>(word));
        introUniqueID = static_cast<uint32_t>(*word);
        qel::GetDefaultAllocator()->Free(word);
    }
    return manager->FindMarkup(MarkupId(), introUniqueID);
}

namespace {

void Unregister(NtMarkup* value) {
    qel::DynArray<NtMarkup*>& registry = NtMarkup_GetRegistry();
    // Values are found by address. The function returns straight after Erase, since going on with
    // the loop over the changed array would not be valid. A value that is not registered is passed
    // over without effect.
    for (NtMarkup*& entry : registry) {
        if (entry == value) {
            registry.Erase(&entry);
            return;
        }
    }
}

NtMarkup* MarkupSelf(ScriptObject* self) { return reinterpret_cast<NtMarkup*>(self); }

// Turns a markup on or off by its disabled flag, so enabling clears the bit. An instance owner is
// handled through the instance's own markup list; any other owner, or none, goes through the
// manager lookup of GetMarkupItem.
void MarkupSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtMarkup* value = MarkupSelf(self);
    if (value == nullptr || value->id.IsNull()) return;
    const bool on = ArgB(argc, args, 0);
    auto* object = static_cast<ScriptObject*>(value->owner.Get());
    if (auto* instanceObject = dynamic_cast<qel::NsInstance*>(object)) {
        Instance* instance = instanceObject->m_instance;
        MarkupList* list = instance != nullptr ? instance->markup : nullptr;
        // An instance owner without a list ends the call here; the manager is not asked instead.
        if (list == nullptr) return;
        for (int32_t i = 0; i < list->count; ++i) {
            MarkupItem* item = list->items[i];
            // Items with no shape carry no id to compare and are skipped. Only the first item with
            // a matching id is changed.
            if (item == nullptr || item->shape == nullptr || item->shape->markupId != value->MarkupId()) continue;
            if (on) item->flags &= ~kMarkupFlagDisabled;
            else item->flags |= kMarkupFlagDisabled;
            return;
        }
        return;
    }
    if (MarkupItem* item = value->GetMarkupItem()) {
        if (on) item->flags &= ~kMarkupFlagDisabled;
        else item->flags |= kMarkupFlagDisabled;
    }
}

void MarkupIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtMarkup* value = MarkupSelf(self);
    MarkupItem* item = value != nullptr ? value->GetMarkupItem() : nullptr;
    // A missing item is reported and then answered as false, so a script cannot tell it from a
    // disabled one by the result alone.
    if (item == nullptr) QEL_DPRINTF(g_dcScriptCritical, "Unable to find the box of a Markup data\n");
    ResultB(result, item != nullptr && MarkupItem::IsEnabled(item));
}

void MarkupEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, NativeRef_Equals(self, ArgRef<NtMarkup>(argc, args, 0)));
}

// Bound at indices 3 and 4: the calls are accepted, do nothing and leave the result slot
// untouched.
void MarkupDebug(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

class NtMarkupScriptType : public qel::NativeValueType<NtMarkup> {
public:
    explicit NtMarkupScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, MarkupSetEnabled}, {1, MarkupIsEnabled}, {2, MarkupEquals}, {3, MarkupDebug},
                                {4, MarkupDebug}}) {}
    // Source: the script data holding the s32 markup id.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtMarkup{};
        // The value keeps the address of the script data and not a copy of the id, so that data
        // must outlive it. With a null source the id stays null, which the functions above treat
        // as no markup.
        value->id = static_cast<int32_t*>(const_cast<void*>(source));
        NtMarkup_GetRegistry().Append(value);
    }
    void DestructValue(void* address) override {
        auto* value = static_cast<NtMarkup*>(address);
        // The registry entry goes first, so the registry never points at a destroyed value.
        Unregister(value);
        value->~NtMarkup();
    }
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<NtMarkup*>(destination);
        const auto* from = static_cast<const NtMarkup*>(source);
        // Registration belongs to the address and not to the content, so a copy changes neither
        // value's registry entry. The owner travels with the id, because the lookup needs both.
        if (from == nullptr || to == from) return;
        to->id = from->id;
        to->owner = from->owner;
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtMarkup*>(address);
        // The owner recorded here decides how the markup is found later: by the instance's list or
        // intro id, or with intro id 0 for a unit. Any other owner is only reported, and the
        // value's owner is left unchanged.
        if (dynamic_cast<qel::NsUnit*>(owner) != nullptr || dynamic_cast<qel::NsInstance*>(owner) != nullptr) {
            value->owner.Assign(owner);
            return;
        }
        const qel::ScriptType* type = owner != nullptr ? owner->GetType() : nullptr;
        QEL_DPRINTF(g_dcScriptCritical,
                    "This Markup data was defined in a script of type %d, which does not derive from script type "
                    "Unit or Instance, and so will not work (try defining this data in a script of type Unit or "
                    "Instance instead)\n",
                    type != nullptr ? static_cast<int>(type->GetScriptId()) : 0);
    }
};

// --- NtInstanceRef -------------------------------------------------------------------

uint32_t RefId(ScriptObject* self) {
    const auto* ref = reinterpret_cast<const NtInstanceRef*>(self);
    // A null self reads as id 0, so callers can treat it as an empty reference.
    return ref != nullptr ? ref->introUniqueID : 0;
}

// The stream unit whose level holds this intro, or null.
StreamUnit* UnitHoldingIntro(uint32_t id, LevelIntro** introOut) {
    LevelRecord* level = nullptr;
    LevelIntro* intro = STREAM_FindIntroInLoadedUnits(static_cast<int32_t>(id), &level);
    // The intro is handed out even when no unit is found afterwards, so a caller that needs both
    // must check both, as InstanceRef::Birth does.
    if (introOut != nullptr) *introOut = intro;
    if (intro == nullptr) return nullptr;
    // The search yields the intro and its level but not the unit. The unit is the loaded slot that
    // has the same level pointer; slots in another load state are ignored.
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded && unit->level == level) return unit;
    }
    return nullptr;
}

void RefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, NativeRef_Equals(self, ArgRef<NtInstanceRef>(argc, args, 0)));
}
void RefGetUnit(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    StreamUnit* unit = self != nullptr ? UnitHoldingIntro(RefId(self), nullptr) : nullptr;
    // When no loaded unit holds the intro, the result is a reference to unit id 0, so the slot is
    // still written.
    INSTANCE_StoreUnitReference(result, unit != nullptr ? unit->unitId : 0);
}
void RefInUnit(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* unit = ArgRef<int32_t>(argc, args, 0);
    ResultB(result, self != nullptr && unit != nullptr && InstanceRef::InUnit(RefId(self), *unit));
}
void RefBirth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self != nullptr) InstanceRef::Birth(RefId(self));
}
void RefIsKnown(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, self != nullptr && INSTANCE_IsIntroKnown(RefId(self)));
}
void RefIsDead(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, self != nullptr && INSTANCE_IsIntroDead(RefId(self)));
}
// Child calls pop no object: the compiled row passes the value as its first
// argument, so that is read when present; a direct call gives it as self.
qel::ScriptSequence* RefWaitUntilBirthed(ScriptObject* self, int32_t argc, const uint32_t* args) {
    const auto* value = ArgRef<NtInstanceRef>(argc, args, 0);
    // Whichever way the value arrives, only its id is handed to the sequence, which therefore does
    // not depend on the value staying alive.
    const uint32_t id = value != nullptr ? value->introUniqueID : RefId(self);
    return new ScriptInstanceRefIsUnBindableSequence(id);
}
void RefBind(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const uint32_t id = RefId(self);
    // Id 0 is an empty reference and is not looked up. A missing instance and an instance without
    // a script object end in the same report and a null result.
    Instance* instance = id != 0 ? INSTANCE_FindByIntroUniqueID(id) : nullptr;
    ScriptObject* object = instance != nullptr ? instance->scriptObject : nullptr;
    if (object == nullptr)
        QEL_DPRINTF(g_dcScriptCritical,
                    "InstanceRef::Bind FAILED for introID %d: %s.  Did you call InstanceRef::WaitUntilBirthed() "
                    "first?\n",
                    static_cast<int>(id), std::to_string(static_cast<int32_t>(id)).c_str());
    ResultObject(result, object);
}

// The intro's sticky of the symbol's id; false for a null symbol.
bool IntroSticky(ScriptObject* self, int32_t argc, const uint32_t* args, qel::NtSticky* out) {
    const auto* symbol = ArgRef<uint16_t>(argc, args, 0);
    if (self == nullptr || symbol == nullptr) return false;
    *out = qel::NtSticky{};
    // The key is the intro id itself and no instance is looked up, so building the sticky does not
    // require the instance to be born.
    out->key = static_cast<int32_t>(RefId(self));
    out->id = *symbol;
    out->kind = qel::kStickyOwnerInstance;
    return true;
}

template <qel::StickyTable kTable>
void RefSetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    qel::NtSticky sticky;
    // The new value is passed on as a raw 32-bit word for all three tables, so a float keeps its
    // bit pattern with no conversion.
    if (IntroSticky(self, argc, args, &sticky)) qel::Stickies::Set(&sticky, kTable, qel::ArgWord(argc, args, 1));
}

// A null symbol gives 0 / false rather than leaving the slot stale.
template <qel::StickyTable kTable>
void RefGetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    qel::NtSticky sticky;
    const uint32_t word = IntroSticky(self, argc, args, &sticky) ? qel::Stickies::Get(&sticky, kTable) : 0;
    // The bool table's word is reduced to true or false, so a stored 2 reads as true. Int and
    // float words are returned with their bits unchanged.
    if (kTable == qel::kStickyBool) ResultB(result, word != 0);
    else qel::ResultWords(result, &word, 4);
}

// Indices 14 to 16 are bound to the same getters as 11 to 13, so a change to RefGetSticky affects
// both groups.
class NtInstanceRefScriptType : public qel::NativeValueType<NtInstanceRef> {
public:
    explicit NtInstanceRefScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, RefEquals}, {1, RefGetUnit}, {2, RefInUnit}, {3, RefBirth}, {4, RefIsKnown},
                                {5, RefIsDead}, {6, RefWaitUntilBirthed}, {7, RefBind},
                                {8, RefSetSticky<qel::kStickyInt>}, {9, RefSetSticky<qel::kStickyBool>},
                                {10, RefSetSticky<qel::kStickyFloat>}, {11, RefGetSticky<qel::kStickyInt>},
                                {12, RefGetSticky<qel::kStickyBool>}, {13, RefGetSticky<qel::kStickyFloat>},
                                {14, RefGetSticky<qel::kStickyInt>}, {15, RefGetSticky<qel::kStickyBool>},
                                {16, RefGetSticky<qel::kStickyFloat>}}) {}
    void ConstructValue(void* address, const void* source) override {
        // A null source leaves id 0, the empty reference that NativeRef_Equals matches with
        // nothing and RefBind does not look up.
        auto* v = new (address) NtInstanceRef{0};
        if (source != nullptr) std::memcpy(&v->introUniqueID, source, 4);
    }
    void CopyValue(void* destination, const void* source) override {
        CopyPlain(destination, source);
    }
};

}  // namespace

bool ScriptInstanceRefIsUnBindableSequence::IsRunning() const {
    // The lookup is repeated on each query, so the wait ends as soon as an instance with the id is
    // found. An inactive sequence is finished whether or not the instance exists.
    return m_active && INSTANCE_FindByIntroUniqueID(m_introUniqueID) == nullptr;
}

// --- birth on demand -------------------------------------------------------------

namespace {

// Tested against the low byte of the block's flags only: flags of 0x0104 pass, flags of 0x0400 do
// not.
constexpr uint8_t kDefinitionFirstByteNetworked = 0x4;

// An object counts as networked through its definition flag or, failing that, through its family
// id. A missing definition block still leaves the family test; a missing definition or family
// header means no.
bool IsNetworkedObject(const LevelIntro* intro) {
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(intro->objectId);
    const auto* def = object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
    if (def == nullptr) return false;
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block != nullptr && (static_cast<uint8_t>(block->flags) & kDefinitionFirstByteNetworked)) return true;
    const ObjectFamilyHeader* family = def->familyData.Get();
    if (family == nullptr) return false;
    return family->familyId == 6 || family->familyId == 47 || family->familyId == 79;
}

// Reports the id's three states as they are at this moment and always returns false, so
// InstanceRef::Birth can report and refuse in a single return.
bool RefuseBirth(uint32_t id) {
    const bool dead = INSTANCE_IsIntroDead(id);
    const bool known = INSTANCE_IsIntroKnown(id);
    const bool live = INSTANCE_FindByIntroUniqueID(id) != nullptr;
    QEL_DPRINTF(g_dcInstance, "InstanceRef::Birth FAILED for introID %d: %s. Destory:%s Birthed:%s InMem:%s\n",
                static_cast<int>(id), std::to_string(static_cast<int32_t>(id)).c_str(), TrueFalse(dead),
                TrueFalse(known), TrueFalse(live));
    return false;
}

}  // namespace

namespace InstanceRef {

// Creates the instance of an intro and returns true only when a new one was made. For ids the game
// knows, a dead one that is no longer live may be born, while one that is not dead, or is dead but
// still live, is refused. An id that is not known passes this first test whatever its other
// states. The intro must also lie in a loaded unit, as its level record supplies the data for the
// birth.
bool Birth(uint32_t id) {
    const bool live = INSTANCE_FindByIntroUniqueID(id) != nullptr;
    const bool dead = INSTANCE_IsIntroDead(id);
    // Born on demand only when dead and gone, or never heard of: a saved one
    // comes back through the save restore instead.
    if (!((dead && !live) || !INSTANCE_IsIntroKnown(id))) return RefuseBirth(id);
    LevelIntro* intro = nullptr;
    StreamUnit* unit = UnitHoldingIntro(id, &intro);
    if (intro == nullptr || unit == nullptr) return RefuseBirth(id);
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    // A hook that is not installed reads as false, so without isOnline the birth is treated as
    // offline and the host test below does not matter.
    const bool online = hooks.isOnline != nullptr && hooks.isOnline();
    const bool host = hooks.isHost != nullptr && hooks.isHost();
    // Online, only the host gives birth. Other machines return false here without the failure
    // report.
    if (online && !host) return false;
    // Offline births are never marked as networked, so IsNetworkedObject is consulted only on an
    // online host. The same flag goes to the introduction and to the announcement, which must
    // agree.
    const bool networked = online && host && IsNetworkedObject(intro);
    Instance* instance = INSTANCE_Introduce(intro, unit->unitId, networked ? 1 : 0, true);
    if (instance == nullptr) return RefuseBirth(id);
    // Announced only after the introduction has succeeded, because the announcement works on the
    // new instance.
    INSTANCE_AnnounceBirthOnDemand(instance, networked);
    return true;
}

// Needs both a live instance and a loaded unit. False can therefore mean that one of them is
// missing as well as that the instance is in another unit; the debug output tells these cases
// apart.
bool InUnit(uint32_t id, int32_t unitId) {
    Instance* instance = INSTANCE_FindByIntroUniqueID(id);
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcInstance, "InstanceRef::InUnit FAILED INSTANCE NOT BIRTHED - introID %d\n", static_cast<int>(id));
        return false;
    }
    StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    if (unit == nullptr) {
        QEL_DPRINTF(g_dcInstance, "InstanceRef::InUnit FAILED UNIT NOT LOADED - introID %d\n", static_cast<int>(id));
        return false;
    }
    return instance->streamUnitID == unit->unitId;
}

}  // namespace InstanceRef

// Tells whether the player's current target is the markup that the value names. The call uses the
// value up: unless it is null, it is unregistered and destroyed on the way out, whatever the
// answer, and the caller must not touch it again.
bool IsPlayerTargetMarkup(int32_t player, NtMarkup* value) {
    if (value == nullptr) return false;
    const auto targetOf = INSTANCE_GetGameHooks().playerTargetMarkup;
    const MarkupItem* target = targetOf != nullptr ? targetOf(player) : nullptr;
    // The lookup is skipped when there is no target or no hook, since the answer is then already
    // false.
    const MarkupItem* named = target != nullptr ? value->GetMarkupItem() : nullptr;
    bool same = false;
    // Both items must carry the from-source flag and a source pointer before the pointers are read
    // as MarkupSource. The match is on the sources' markup ids, so two different items with the
    // same id count as the same target.
    if (named != nullptr && (target->flags & kMarkupFlagFromSource) && (named->flags & kMarkupFlagFromSource) &&
        target->source != nullptr && named->source != nullptr) {
        same = static_cast<const MarkupSource*>(target->source)->markupId ==
               static_cast<const MarkupSource*>(named->source)->markupId;
    }
    // The value is the caller's temporary and goes here.
    Unregister(value);
    // Only the destructor runs; the memory itself is not freed here and stays with the caller.
    value->~NtMarkup();
    return same;
}

// Checks the script library's type table against the C++ values. The type classes construct values
// in place at addresses they are given, so a table size smaller than the real one could let a
// constructor write past its slot. The answer is true only if all the listed names are present and
// every row bearing one of them has the exact size and alignment.
bool INSTANCE_CheckValueRows() {
    struct Expect {
        const char* className;
        uint32_t size;
        uint32_t alignment;
    };
    static const Expect kExpected[] = {{"NtInstanceRef", sizeof(NtInstanceRef), alignof(NtInstanceRef)},
                                       {"NtMarkup", sizeof(NtMarkup), alignof(NtMarkup)},
                                       {"NtAnchor", sizeof(NtAnchor), alignof(NtAnchor)},
                                       {"NtMarker", sizeof(NtMarker), alignof(NtMarker)},
                                       {"NtModelMarker", sizeof(NtModelMarker), alignof(NtModelMarker)}};
    bool ok = true;
    const qel::NativeTypeRow* rows = qel::GetNativeTypeRows();
    for (const Expect& e : kExpected) {
        bool found = false;
        for (uint32_t i = 0; i < qel::kNativeTypeRowCount; ++i) {
            const qel::NativeTypeRow& row = rows[i];
            // The scan does not stop at a match, so repeated rows of the same name are all
            // checked. Rows without a name are skipped.
            if (row.className == nullptr || std::strcmp(row.className, e.className) != 0) continue;
            found = true;
            if (row.size != e.size || row.alignment != e.alignment) {
                QEL_DPRINTF(g_dcScriptCritical, "%s: the table gives %u/%u, the value is %u/%u\n", e.className,
                            row.size, row.alignment, e.size, e.alignment);
                ok = false;
            }
        }
        // A name absent from the table makes the result false without a message; only size and
        // alignment mismatches are printed.
        ok = ok && found;
    }
    return ok;
}

// Matches the row's class name exactly and returns a newly allocated type, or null when the row is
// not one of these value types. A type added here also needs an entry in the expected list of
// INSTANCE_CheckValueRows, or its layout goes unchecked.
qel::NativeScriptType* INSTANCE_CreateValueType(const qel::NativeTypeRow& row) {
    const char* c = row.className;
    if (c == nullptr) return nullptr;
    if (std::strcmp(c, "NtInstanceRef") == 0) return new NtInstanceRefScriptType(row);
    if (std::strcmp(c, "NtMarkup") == 0) return new NtMarkupScriptType(row);
    if (std::strcmp(c, "NtAnchor") == 0) return new NtAnchorScriptType(row);
    if (std::strcmp(c, "NtMarker") == 0) return new NtMarkerScriptType(row);
    if (std::strcmp(c, "NtModelMarker") == 0) return new NtModelMarkerScriptType(row);
    return nullptr;
}
