/*
 * Lets scripts hold and use references to stream units: it builds, copies and destroys the values
 * and supplies the native functions called on them. Bind registers those functions and attaches
 * them by row number to the script type. A function gets the value as a ScriptObject pointer and
 * casts it back to UnitRef; those that need the unit look it up by id at each call, so a reference
 * outlasts the loading and dumping of its unit. Members of game-base objects also join the script
 * unit listeners in StartMember and leave in DestructValue.
 */
#include "data/stream/unit_ref_values.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_list.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_ref.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "data/stream/script_unit_manager.h"
#include "script/sticky_values.h"

namespace qel {

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

void ResultObject(Ref32<void> result, ScriptObject* object) {
    // Handed to script data: shaded so a running mark does not miss it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(object);
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}

// --- NtUnitRef --------------------------------------------------------------------

UnitRef* RefOf(ScriptObject* self) { return reinterpret_cast<UnitRef*>(self); }

void RefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<UnitRef>(argc, args, 0);
    if (self == nullptr || other == nullptr) {
        ResultB(result, false);
        return;
    }
    ResultB(result, UnitRefEquals(*RefOf(self), *other));
}

void RefIsLoaded(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, self != nullptr && STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID()) != nullptr);
}

void RefRequestLoad(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self == nullptr) return;
    // A load can be asked for only from the current unit and only for a unit behind one of its
    // portals; with no matching portal nothing happens.
    const StreamUnit* current = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (current == nullptr || current->level == nullptr) return;
    const char* name = OBJLIST_GetObjectName(RefOf(self)->GetUnitID());
    if (name == nullptr || name[0] == 0) return;
    LevelRecord* level = current->level;
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        LevelPortal& portal = level->portals.first.Get()[i];
        // The neighbour's name is compared within its field, terminated or not.
        if (strncasecmp(portal.unitName, name, sizeof portal.unitName) != 0) continue;
        // The comparison above stops at the field's size, so a longer name whose beginning matches
        // would pass; this rejects it. With an 8-byte field, a 10-character name sharing the first
        // 8 is skipped.
        if (std::strlen(name) > sizeof portal.unitName) continue;
        // One zeroed byte more than the field ends the name even when it fills the field.
        char neighbour[sizeof portal.unitName + 1] = {};
        std::memcpy(neighbour, portal.unitName, sizeof portal.unitName);
        STREAM_LoadUnit(neighbour, &portal, true);
        return;
    }
}

void RefDump(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self == nullptr) return;
    if (StreamUnit* unit = STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID())) STREAM_DumpUnitAndOverlays(unit);
}

// The sequence watches the file system as a whole, not this unit, so it also waits for other reads
// in progress.
ScriptSequence* RefWaitForLoad(ScriptObject*, int32_t, const uint32_t*) { return new NtLoadingSequence(); }

void RefGetUnitObject(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const StreamUnit* unit = self != nullptr ? STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID()) : nullptr;
    // A unit that is not loaded yields a null reference.
    ResultObject(result, unit != nullptr ? unit->scriptRoot.Get<ScriptObject>() : nullptr);
}

// The unit's sticky of the symbol's id (key the unit id, owner kind unit);
// false for a null symbol.
bool UnitSticky(ScriptObject* self, int32_t argc, const uint32_t* args, NtSticky* out) {
    const auto* symbol = ArgRef<uint16_t>(argc, args, 0);
    if (self == nullptr || symbol == nullptr) return false;
    *out = NtSticky{};
    out->key = RefOf(self)->GetUnitID();
    out->id = *symbol;
    out->kind = kStickyOwnerUnit;
    return true;
}

// The value travels as a raw 32-bit word, so int, bool and float share this code and only the
// table differs.
template <StickyTable kTable>
void RefSetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtSticky sticky;
    if (UnitSticky(self, argc, args, &sticky)) Stickies::Set(&sticky, kTable, ArgWord(argc, args, 1));
}

template <StickyTable kTable>
void RefGetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    NtSticky sticky;
    // A null value or symbol reads as 0, which is false for a bool and 0.0 once the bits are read
    // as a float.
    const uint32_t word = UnitSticky(self, argc, args, &sticky) ? Stickies::Get(&sticky, kTable) : 0;
    if (kTable == kStickyBool) {
        ResultB(result, word != 0);
    } else if (!result.IsNull()) {
        std::memcpy(result.Get(), &word, 4);
    }
}

// The sticky rows under the names the native table gives them.
constexpr ImmediateNative SetStickyInt = RefSetSticky<kStickyInt>;
constexpr ImmediateNative SetStickyBool = RefSetSticky<kStickyBool>;
constexpr ImmediateNative SetStickyFloat = RefSetSticky<kStickyFloat>;
constexpr ImmediateNative GetStickyInt = RefGetSticky<kStickyInt>;
constexpr ImmediateNative GetStickyBool = RefGetSticky<kStickyBool>;
constexpr ImmediateNative GetStickyFloat = RefGetSticky<kStickyFloat>;

template <class F>
void Add(Rows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// Id 0 equals nothing, not even another 0. Names and owners play no part, so 5 equals 5 whatever
// the names say.
bool UnitRefEquals(const UnitRef& a, const UnitRef& b) {
    return a.GetUnitID() != 0 && a.GetUnitID() == b.GetUnitID();
}

void StoreUnitRefResult(Ref32<void> result, int32_t id) {
    if (result.IsNull()) return;
    static_cast<UnitRef*>(result.Get())->SetUnit(id);
}

// --- NtUnitRef type ---------------------------------------------------------------

bool NtUnitRefScriptType::Bind(ScriptType* type) {
    // Built on the first Bind and reused after that, so later binds do not register the functions
    // again.
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, RefEquals);
        Add(r, 1, RefIsLoaded);
        Add(r, 2, RefRequestLoad);
        Add(r, 3, RefDump);
        r.emplace_back(4, RegisterNativeFunction(RefWaitForLoad));
        Add(r, 5, RefGetUnitObject);
        Add(r, 6, SetStickyInt);
        Add(r, 7, SetStickyBool);
        Add(r, 8, SetStickyFloat);
        for (uint32_t row : {9u, 12u}) Add(r, row, GetStickyInt);
        for (uint32_t row : {10u, 13u}) Add(r, row, GetStickyBool);
        for (uint32_t row : {11u, 14u}) Add(r, row, GetStickyFloat);
        return r;
    }();
    NativeScriptType::Bind(type);
    // Rows beyond the functions the script image declares are left out: with 9 functions, rows 9
    // to 14 are skipped.
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

void NtUnitRefScriptType::ConstructValue(void* address, const void* source) {
    auto* ref = new (address) UnitRef();
    if (source == nullptr) {
        // Id 0 rather than the default -1, so a value without a source equals no other.
        ref->SetId(0);
        return;
    }
    uint16_t id;
    std::memcpy(&id, source, 2);
    ref->SetUnit(id);
}

void NtUnitRefScriptType::DestructValue(void* address) {
    auto* ref = static_cast<UnitRef*>(address);
    // Must come before the destructor, or the listeners would keep a pointer to a dead value.
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->RemoveListener(ref);
    ref->~UnitRef();
}

void NtUnitRefScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr) *static_cast<UnitRef*>(destination) = *static_cast<const UnitRef*>(source);
}

void NtUnitRefScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) {
    auto* ref = static_cast<UnitRef*>(address);
    ref->ScriptHandle().Assign(owner);
    const ScriptManager* m = GetScriptManager();
    // The owner handle is set in every case, but a function local, or a member whose owner is not
    // a game-base object, does not become a listener.
    if (function != nullptr || m == nullptr || !m->IsGameBaseObject(owner)) return;
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->AddListener(ref);
}

// --- the loading sequence ---------------------------------------------------------

bool NtLoadingSequence::IsRunning() const {
    // Only Stop ends the sequence for good; until then the answer follows the file system at each
    // call.
    FileSystem* fs = GetMultiFileSystem();
    return m_running != 0 && fs != nullptr && fs->GetStatus() == 1;
}

}  // namespace qel

namespace {
qel::NativeScriptType* MakeUnitRefType(const qel::NativeTypeRow& row) {
    return new qel::NtUnitRefScriptType(row.package, row.name);
}
}  // namespace

void STREAM_RegisterUnitRefClass() { qel::RegisterNativeClassFactory("NtUnitRef", &MakeUnitRefType); }
