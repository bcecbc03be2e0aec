/*
 * Keeps script values that outlive the object holding them: each is a word or bit in one of three
 * saved lists, found by owner key, owner kind and id. A script value caches its table and index;
 * Get and Set test that cache with StillBound and go through Bind, which searches and then
 * appends, when it no longer fits. StartMember must run first, since it fills in the key and kind
 * the search needs and makes the owner the entry's listener. Set stores the word and then hands it
 * to Notify, which raises an event on that listener. Listeners live in a side table parallel to
 * the lists.
 */
#include "script/sticky_values.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_dispatcher.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/sticky_variables.h"

namespace qel {

namespace {

// Indexed by table number, giving the list number. ListOf tests the range first, so go through it
// before reading this array with an unchecked table.
constexpr int32_t kListOfTable[4] = {-1, 0, 1, 2};

StickyList* ListOf(uint32_t table) {
    return table >= kStickyInt && table <= kStickyFloat ? &GetStickyVariables().List(kListOfTable[table]) : nullptr;
}

// The listeners beside the saved lists, as collector handles: a listener that
// dies leaves an empty handle, never a dangling pointer. Each remembers the
// entry it listens to, since a loaded save replaces the lists underneath.
struct Listening {
    GCHandle handle;
    int32_t key = 0;
    uint16_t id = 0;
    uint8_t kind = 0;
};
struct ListenerTables {
    // The first index is the list number, the second the entry's index in that list, so a listener
    // is found without a search.
    Listening lists[3][4096];
};
ListenerTables* s_listeners = nullptr;

Listening* ListeningAt(uint32_t table, int32_t index) {
    StickyList* list = ListOf(table);
    if (!list || index < 0 || index >= list->capacity) return nullptr;
    // Made on first use and again after ReleaseListeners; the value-initialisation leaves each
    // slot empty.
    if (!s_listeners) s_listeners = new ListenerTables();
    return &s_listeners->lists[kListOfTable[table]][index];
}

GCHandle* ListenerSlot(uint32_t table, int32_t index) {
    Listening* l = ListeningAt(table, index);
    return l ? &l->handle : nullptr;
}

// Records `owner` as the listener of the entry at (table, index).
void Listen(uint32_t table, int32_t index, ScriptObject* owner) {
    Listening* l = ListeningAt(table, index);
    StickyList* list = ListOf(table);
    // A slot may exist up to the capacity, but only an index below the count has an entry to copy
    // the identity from.
    if (!l || index >= list->count) return;
    const StickyEntry& e = list->entries[index];
    l->handle.Assign(owner);
    l->key = e.id;
    l->id = static_cast<uint16_t>(e.slot);
    l->kind = e.current;
}

// Entries whose listener is being told of a change, innermost last; an Unbind
// of such an entry meanwhile marks it so the listener is not put back.
struct Notifying {
    uint32_t table;
    int32_t index;
    bool unbound;
};
// A stack, because a handler may set another sticky and so start a second Notify inside the first.
std::vector<Notifying> s_notifying;

void MarkUnbound(uint32_t table, int32_t index) {
    for (Notifying& n : s_notifying)
        if (n.table == table && n.index == index) n.unbound = true;
}

// The value still names its entry: the lists may have been emptied or replaced
// (a new game, a loaded save) since it bound.
bool StillBound(const NtSticky* v) {
    StickyList* list = ListOf(v->table);
    if (!list || v->index < 0 || v->index >= list->count) return false;
    const StickyEntry& e = list->entries[v->index];
    // The slot is stored signed and compared unsigned: id 40000 is added as -25536 and the cast
    // turns it back into 40000. Without the cast, ids above 32767 would never match.
    return e.id == v->key && static_cast<uint16_t>(e.slot) == v->id && e.current == v->kind;
}

uint32_t LoadWord(StickyList* list, uint32_t table, int32_t index) {
    // Bools are packed eight to a byte, lowest bit first: index 13 is bit 5 of byte 1.
    if (table == kStickyBool) return (list->values[index / 8] >> (index % 8)) & 1u;
    uint32_t word;
    std::memcpy(&word, list->values + 4 * index, 4);
    return word;
}

void StoreWord(StickyList* list, uint32_t table, int32_t index, uint32_t word) {
    if (table == kStickyBool) {
        const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
        // Only the low byte decides a bool, so 0x100 stores false. Set reduces the word it passes
        // to Notify by the same test, so listener and reader agree.
        if (word & 0xFF) list->values[index / 8] |= bit;
        else list->values[index / 8] &= static_cast<uint8_t>(~bit);
        return;
    }
    std::memcpy(list->values + 4 * index, &word, 4);
}

void Notify(uint32_t table, int32_t index, uint32_t word);

}  // namespace

namespace Stickies {

// Points the value at its entry. An existing entry keeps its stored number, which is how a value
// survives its object; a new one starts at zero.
void Bind(NtSticky* v, StickyTable table) {
    StickyList* list = ListOf(table);
    if (!list) return;
    for (int32_t i = 0; i < list->count; ++i) {
        const StickyEntry& e = list->entries[i];
        if (static_cast<uint16_t>(e.slot) == v->id && e.current == v->kind && e.id == v->key) {
            v->table = table;
            v->index = i;
            return;
        }
    }
    // Bools take one bit each; ints and floats a word.
    const int32_t valueLimit = table == kStickyBool ? list->valueSize * 8 : list->valueSize / 4;
    // The entries and the value bytes can run out separately, so the smaller limit holds. With 64
    // value bytes and a capacity of 100, a list takes 100 bools (512 bits would fit) but only 16
    // ints.
    const int32_t limit = list->capacity < valueLimit ? list->capacity : valueLimit;
    if (list->count >= limit) FatalErrorAnyLength("The maximum number of stickies has been exceeded!");
    // Read before Add, which raises the count; the new entry is expected at the old count.
    const int32_t index = list->count;
    GetStickyVariables().Add(kListOfTable[table], v->key, static_cast<int16_t>(v->id), v->kind);
    StoreWord(list, table, index, 0);
    // The slot may still hold the listener of an entry that had this index before the lists were
    // replaced.
    if (GCHandle* slot = ListenerSlot(table, index)) slot->Release();
    v->table = table;
    v->index = index;
    Notify(table, index, 0);
}

// Reading can add an entry: a sticky not yet in its list is bound first and then reads as 0.
uint32_t Get(NtSticky* v, StickyTable table) {
    if (!StillBound(v)) Bind(v, table);
    StickyList* list = ListOf(v->table);
    return list ? LoadWord(list, v->table, v->index) : 0;
}

void Set(NtSticky* v, StickyTable table, uint32_t word) {
    if (!StillBound(v)) Bind(v, table);
    StickyList* list = ListOf(v->table);
    if (!list) return;
    // Stored before the listener is told, so a handler that reads the sticky sees the new value.
    // There is no comparison with the old word, so setting an equal value also notifies.
    StoreWord(list, v->table, v->index, word);
    Notify(v->table, v->index, table == kStickyBool ? (word & 0xFF ? 1u : 0u) : word);
}

// Drops the listener and the cached position but leaves the entry and its number in the list. Key,
// id and kind stay too, so a later Get finds the same entry again.
void Unbind(NtSticky* v) {
    if (v->bound && StillBound(v)) {
        if (GCHandle* slot = ListenerSlot(v->table, v->index)) slot->Release();
        // Needed when this runs inside the listener's own event: its slot is already empty then,
        // and the mark keeps Notify from refilling it.
        MarkUnbound(v->table, v->index);
    }
    v->bound = 0;
    v->table = kStickyNone;
    v->index = 0;
}

namespace {
int32_t (*s_instanceKey)(const Instance*) = nullptr;
}  // namespace

void SetInstanceKeyHook(int32_t (*hook)(const Instance* instance)) { s_instanceKey = hook; }

// Chooses whose value it is. Without a manager, an owner falls through to the script case and is
// keyed by its type.
void KeyOf(const ScriptObject* owner, int32_t* key, uint8_t* kind) {
    const ScriptManager* m = GetScriptManager();
    if (m && m->IsInstanceObject(owner)) {
        const auto* object = dynamic_cast<const NsInstance*>(owner);
        *kind = kStickyOwnerInstance;
        *key = object && object->m_instance && s_instanceKey ? s_instanceKey(object->m_instance) : 0;
        return;
    }
    if (m && m->IsUnitObject(owner)) {
        const auto* object = dynamic_cast<const NsUnit*>(owner);
        *kind = kStickyOwnerUnit;
        *key = object ? object->GetUnitId() : -1;
        return;
    }
    // Owners of the same type share the key, and so the entry for a given id. Package 2 with
    // script 5 gives 2 * 65536 + 5 = 131077.
    const ScriptType* type = owner ? owner->GetType() : nullptr;
    *kind = kStickyOwnerScript;
    *key = type ? static_cast<int32_t>(static_cast<uint32_t>(type->GetPackageId()) << 16 | type->GetScriptId()) : 0;
}

ScriptObject* Listener(StickyTable table, int32_t index) {
    GCHandle* slot = ListenerSlot(table, index);
    return slot ? static_cast<ScriptObject*>(slot->Get()) : nullptr;
}

void ReleaseListeners() {
    delete s_listeners;
    s_listeners = nullptr;
    s_notifying.clear();
}

}  // namespace Stickies

namespace {

void Notify(uint32_t table, int32_t index, uint32_t word) {
    Listening* l = ListeningAt(table, index);
    GCHandle* slot = l ? &l->handle : nullptr;
    auto* listener = slot ? static_cast<ScriptObject*>(slot->Get()) : nullptr;
    if (!listener) return;
    // A listener of an entry that is no longer at this index hears nothing.
    const StickyEntry& current = ListOf(table)->entries[index];
    // After a loaded save, the same index can belong to another sticky; its change must not reach
    // the old listener.
    if (l->key != current.id || l->id != static_cast<uint16_t>(current.slot) || l->kind != current.current) {
        slot->Release();
        return;
    }
    // The listener is taken off for the call, so a Set from its own handler
    // does not call it again.
    GCHandle saved(listener);
    slot->Release();
    const ScriptManager* m = GetScriptManager();
    // Other listeners get no event and are simply put back below.
    if (m && m->IsGameBaseObject(listener)) {
        // The event's first argument is a temporary sticky naming the entry.
        auto* temp = static_cast<NtSticky*>(GetDefaultAllocator()->Alloc(sizeof(NtSticky), kMemTagMisc));
        StickyList* list = ListOf(table);
        const StickyEntry& e = list->entries[index];
        new (temp) NtSticky{e.id, static_cast<uint16_t>(e.slot), e.current, 0, kStickyNone, 0, 0, {}};
        s_notifying.push_back(Notifying{table, index, false});
        const uint32_t args[2] = {ArenaOffsetOf(temp), word};
        const uint32_t event = table == kStickyBool ? 13 : table == kStickyInt ? 14 : 15;
        RaiseScriptEvent(listener, NsGameBaseType::Events(), event, 2, args);
        // Free runs no script destructor, so a binding the temporary gained during the call is let
        // go by hand.
        if (temp->bound && StillBound(temp)) ListenerSlot(temp->table, temp->index)->Release();
        // Nested calls have popped their own records by now, so the last one belongs to this call.
        const bool unbound = s_notifying.back().unbound;
        s_notifying.pop_back();
        GetDefaultAllocator()->Free(temp);
        // A listener that let go of its entry, or died, during the call stays off.
        if (unbound || !saved.Get()) return;
    }
    // Looked up again, since the tables may have been released and remade during the event.
    if ((slot = ListenerSlot(table, index))) *slot = saved;
}

}  // namespace

void NtStickyScriptType::ConstructValue(void* address, const void* source) {
    auto* v = new (address) NtSticky{};
    // The image supplies only the two-byte id; key and kind follow in StartMember.
    if (source) std::memcpy(&v->id, source, 2);
}

void NtStickyScriptType::DestructValue(void* address) {
    Stickies::Unbind(static_cast<NtSticky*>(address));
}

// Copies which entry is named, not the stored number: afterwards a Set through one value is seen
// by a Get through the other.
void NtStickyScriptType::CopyValue(void* destination, const void* source) {
    auto* to = static_cast<NtSticky*>(destination);
    const auto* from = static_cast<const NtSticky*>(source);
    if (!from || to == from) return;
    to->key = from->key;
    to->id = from->id;
    to->kind = from->kind;
    to->table = from->table;
    to->index = from->index;
    to->bound = from->bound;
}

void NtStickyScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    auto* v = static_cast<NtSticky*>(address);
    // Must precede the StillBound test, which compares the key and kind just written.
    Stickies::KeyOf(owner, &v->key, &v->kind);
    if (!StillBound(v)) Stickies::Bind(v, m_table);
    // Tested again because Bind leaves the value as it was when the table has no list. An entry
    // has one listener slot, so the latest owner to start replaces the one before.
    if (StillBound(v)) {
        Listen(v->table, v->index, owner);
        v->bound = 1;
    }
}

namespace {

// Each of the three types registers its own rows: a value's table is known
// from its type, not from the value (which may not be bound yet).
template <StickyTable kTable>
void StickySet(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // For these types the native's self is the address of the sticky value, not a script object,
    // hence the cast.
    if (self) Stickies::Set(reinterpret_cast<NtSticky*>(self), kTable, ArgWord(argc, args, 0));
}

template <StickyTable kTable>
void StickyGet(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const uint32_t word = self ? Stickies::Get(reinterpret_cast<NtSticky*>(self), kTable) : 0;
    if (kTable == kStickyBool) ResultB(result, word != 0);
    else ResultWords(result, &word, 4);
}

// Compares identity, not contents: two stickies that both hold 5 under different ids are not the
// same.
void IsSameSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* a = reinterpret_cast<const NtSticky*>(self);
    const auto* b = ArgRef<NtSticky>(argc, args, 0);
    ResultB(result, a && b && a->id == b->id && a->kind == b->kind && a->key == b->key);
}

void UnbindNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self) Stickies::Unbind(reinterpret_cast<NtSticky*>(self));
}

template <StickyTable kTable>
const std::vector<std::pair<uint32_t, uint32_t>>& StickyNatives() {
    // Static per table type, so the functions are registered once however often Bind runs.
    static const std::vector<std::pair<uint32_t, uint32_t>> rows = {
        {0, RegisterNativeFunction(StickySet<kTable>)},   {1, RegisterNativeFunction(StickyGet<kTable>)},
        {2, RegisterNativeFunction(StickyGet<kTable>)},   {3, RegisterNativeFunction(IsSameSticky)},
        {4, RegisterNativeFunction(UnbindNative)},
    };
    return rows;
}

}  // namespace

bool NtStickyScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    const auto& rows = m_table == kStickyBool  ? StickyNatives<kStickyBool>()
                       : m_table == kStickyInt ? StickyNatives<kStickyInt>()
                                               : StickyNatives<kStickyFloat>();
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

}  // namespace qel
