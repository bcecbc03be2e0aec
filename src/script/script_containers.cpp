/*
 * Implements the script language's dynamic array and string-keyed map, and the built-in methods
 * that scripts call on them. Both store raw bytes described by a ScriptTypeSpec, so elements are
 * constructed, copied, released and traced through the value functions, not by C++ itself. The
 * array keeps its elements in one block that moves when it grows, while the map gives each value
 * its own block. The built-ins turn self and argument words into a container and a value, then
 * call the matching method. Array bytes below m_count must hold constructed values, because Clear
 * and Trace visit them.
 */
#include "script/script_containers.h"

#include <cstring>

#include "core/containers/rc_object.h"
#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "script/script_data.h"
#include "script/script_type.h"

namespace qel {

namespace {

uint32_t KindOf(const ScriptTypeSpec& spec) { return spec.kindWord & kKindMask; }

// Valid for array and map specs, whose target is the spec of their element; it can be null, so
// callers test the result.
const ScriptTypeSpec* ElementOf(const ScriptTypeSpec& spec) {
    return static_cast<const ScriptTypeSpec*>(spec.target.Get());
}

// Values that may be moved bytewise: everything but native values, whose
// native type may keep their address (linked lists of positions).
bool Relocatable(const ScriptTypeSpec& spec) {
    switch (KindOf(spec)) {
        case kKindNativeValue: return false;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementOf(spec);
            return !element || Relocatable(*element);
        }
        case kKindStruct: {
            const auto* desc = static_cast<const ScriptStructDesc*>(spec.target.Get());
            if (!desc) return true;
            // One native member, at whatever depth, makes the whole struct unfit for a bytewise
            // move.
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                if (!Relocatable(desc->members.Get()[i].type)) return false;
            return true;
        }
        default: return true;
    }
}

// Lets tracing skip plain values such as numbers. Fixed arrays and structs count as holding
// references without a look inside; TraceValue then goes through them.
bool HoldsReferences(const ScriptTypeSpec& spec) {
    const uint32_t k = KindOf(spec);
    return k == kKindFixedArray || k == kKindDynArray || k == kKindMap || k == kKindObject || k == kKindStruct;
}

void ReleaseIfNeeded(const ScriptTypeSpec& spec, uint8_t* address) {
    if (ScriptValueNeedsRelease(spec)) ReleaseValue(spec, address);
}

// Assignment of one element to another: the old value released, the new one
// copy-constructed.
void AssignValue(const ScriptTypeSpec& spec, uint8_t* to, const uint8_t* from) {
    // Releasing first would destroy the source when both addresses are the same.
    if (to == from) return;
    ReleaseIfNeeded(spec, to);
    CopyConstructValue(spec, to, from);
}

template <class T>
T* ContainerOf(ScriptObject* self) {
    // Built-in methods receive the container as their self: the address the
    // operand stack held, which is the container's collected object.
    if (!self) return nullptr;
    // The pointer is only typed as ScriptObject, so it is reinterpreted as the GCObject it really
    // is, without a base class adjustment. The dynamic_cast then gives null when the object is
    // another kind of container.
    return dynamic_cast<T*>(reinterpret_cast<GCObject*>(static_cast<void*>(self)));
}

void WriteInt(Ref32<void> result, int32_t value) {
    if (!result.IsNull()) std::memcpy(result.Get(), &value, 4);
}

}  // namespace

// Tells whether elements of one spec may be copied as the other. Array and map specs are compared
// by their element specs, level by level.
bool ScriptSpecsEqual(const ScriptTypeSpec& a, const ScriptTypeSpec& b) {
    const uint32_t kind = KindOf(a);
    if (kind != KindOf(b)) return false;
    switch (kind) {
        case kKindFixedArray:
            // The length is part of a fixed array's type: 4 integers do not match 8. Dynamic
            // arrays and maps skip this test.
            if (KindArrayCount(a.kindWord) != KindArrayCount(b.kindWord)) return false;
            [[fallthrough]];
        case kKindDynArray: case kKindMap: {
            const ScriptTypeSpec* ea = ElementOf(a);
            const ScriptTypeSpec* eb = ElementOf(b);
            // Two specs that both lack an element spec are equal; if just one lacks it, they
            // differ.
            if (!ea || !eb) return ea == eb;
            return ScriptSpecsEqual(*ea, *eb);
        }
        case kKindNativeValue: case kKindObject: return ScriptSpecType(a) == ScriptSpecType(b);
        // Structs match by descriptor address, so two structs with the same members but separate
        // descriptors are different types.
        case kKindStruct: return a.target.Offset() == b.target.Offset();
        default: return true;
    }
}

void TraceElements(const ScriptTypeSpec& spec, uint8_t* base, uint32_t count, uint32_t size) {
    if (!base || !HoldsReferences(spec)) return;
    for (uint32_t i = 0; i < count; ++i) TraceValue(spec, base + size_t{i} * size);
}

// --- dynamic array -----------------------------------------------------------

ScriptDynArrayImpl::ScriptDynArrayImpl(const ScriptTypeSpec& elementType)
    : m_type(elementType), m_elementSize(ScriptValueSize(elementType)) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced | kGCNodeFinalised;
}

ScriptDynArrayImpl::ScriptDynArrayImpl(const ScriptDynArrayImpl& source)
    : GCObject(), m_type(source.m_type), m_elementSize(source.m_elementSize) {
    // The base is default-constructed and the copy has a collector node of its own, so the flags
    // have to be set again here.
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced | kGCNodeFinalised;
    // The type was already taken from the source, so the type check in Assign passes.
    Assign(source);
}

ScriptDynArrayImpl::~ScriptDynArrayImpl() {
    Clear();
    if (m_counted) m_counted->Release();
}

void ScriptDynArrayImpl::Trace() { TraceElements(m_type, m_storage, m_count, m_elementSize); }

// Frees the block as well as the elements, so capacity returns to 0 and pointers from At become
// invalid. Resize(0) drops the elements but keeps the block.
void ScriptDynArrayImpl::Clear() {
    if (ScriptValueNeedsRelease(m_type))
        for (uint32_t i = 0; i < m_count; ++i) ReleaseValue(m_type, m_storage + size_t{i} * m_elementSize);
    if (m_storage) GetDefaultAllocator()->Free(m_storage);
    m_storage = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// An array without a type takes over the source's type; one with a different type is left
// unchanged. If the allocation is refused, the array ends up empty.
void ScriptDynArrayImpl::Assign(const ScriptDynArrayImpl& source) {
    if (&source == this) return;
    if (KindOf(m_type) == kKindNone) {
        m_type = source.m_type;
        m_elementSize = source.m_elementSize;
    } else if (!ScriptSpecsEqual(m_type, source.m_type)) {
        return;
    }
    Clear();
    // The count is 0 after Clear, so Reallocate has nothing to move. It is set again only when the
    // copies exist.
    if (source.m_count == 0 || !Reallocate(source.m_count)) return;
    for (uint32_t i = 0; i < source.m_count; ++i)
        CopyConstructValue(m_type, m_storage + size_t{i} * m_elementSize, source.m_storage + size_t{i} * m_elementSize);
    m_count = source.m_count;
}

// Doubles up to 128 and then adds 128 at a time: 0, 1, 2, 4, up to 128, 256, 384. A sum that would
// wrap becomes UINT32_MAX.
uint32_t ScriptDynArrayImpl::NextCapacity(uint32_t capacity) {
    if (capacity == 0) return 1;
    if (capacity <= 128) return capacity * 2;
    return capacity + 128 < capacity ? UINT32_MAX : capacity + 128;
}

// Moves the elements to a block of the given capacity, which must not be below m_count. On refusal
// it returns false before anything has changed.
bool ScriptDynArrayImpl::Reallocate(uint32_t capacity) {
    // The product needs 64 bits: 0x10000000 elements of 16 bytes would wrap to 0 in 32 bits and
    // pass the limit.
    const uint64_t bytes = uint64_t{capacity} * m_elementSize;
    if (bytes > kScriptContainerMaxBytes) {
        QEL_DPRINTF(g_dcScriptCritical, "ScriptDynArrayImpl: growth to %u elements of %u bytes refused\n", capacity,
                    m_elementSize);
        return false;
    }
    auto* block = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(bytes ? bytes : 4, kMemTagMisc));
    if (m_count) {
        if (Relocatable(m_type)) {
            // Ownership moves with the bytes, so the old elements must not be released afterwards.
            std::memcpy(block, m_storage, size_t{m_count} * m_elementSize);
        } else {
            // Each element is built at its new address before the old one is released, so native
            // values see both addresses.
            for (uint32_t i = 0; i < m_count; ++i) {
                CopyConstructValue(m_type, block + size_t{i} * m_elementSize, m_storage + size_t{i} * m_elementSize);
                ReleaseIfNeeded(m_type, m_storage + size_t{i} * m_elementSize);
            }
        }
    }
    if (m_storage) GetDefaultAllocator()->Free(m_storage);
    m_storage = block;
    m_capacity = capacity;
    return true;
}

bool ScriptDynArrayImpl::Grow(uint32_t needed) {
    if (needed <= m_capacity) return true;
    uint32_t next = NextCapacity(m_capacity);
    // Covers requests beyond one growth step: from capacity 4, needing 5 gives 8, but needing 20
    // gives 20.
    if (next < needed) next = needed;
    return Reallocate(next);
}

bool ScriptDynArrayImpl::Reserve(uint32_t count) {
    if (count <= m_capacity) return true;
    // Allocates exactly the requested count, without the growth steps that Grow uses.
    return Reallocate(count);
}

bool ScriptDynArrayImpl::Push(const uint8_t* value) {
    // At this count, m_count + 1 would wrap to 0 and Grow would wrongly report enough room.
    if (m_count == UINT32_MAX) return false;
    // A value inside this array's own storage moves with it when it grows.
    const uint8_t* end = m_storage + size_t{m_count} * m_elementSize;
    // The element size is tested because the next line divides by it.
    const bool inside = value && m_storage && value >= m_storage && value < end && m_elementSize;
    const size_t index = inside ? static_cast<size_t>(value - m_storage) / m_elementSize : 0;
    if (!Grow(m_count + 1)) return false;
    // Growing may have freed the block that value pointed into, so the address is rebuilt from the
    // index. With 12-byte elements, a value 24 bytes in is index 2 before and after the move.
    if (inside) value = m_storage + index * m_elementSize;
    CopyConstructValue(m_type, m_storage + size_t{m_count} * m_elementSize, value);
    ++m_count;
    return true;
}

// A negative count means 0. Shrinking releases the tail and keeps the capacity; growing from 3 to
// 5 default-constructs elements 3 and 4. False means that growth was refused and the array is
// unchanged.
bool ScriptDynArrayImpl::Resize(int32_t count) {
    const uint32_t n = count < 0 ? 0u : static_cast<uint32_t>(count);
    if (n == m_count) return true;
    if (n < m_count) {
        if (ScriptValueNeedsRelease(m_type))
            for (uint32_t i = n; i < m_count; ++i) ReleaseValue(m_type, m_storage + size_t{i} * m_elementSize);
        m_count = n;
        return true;
    }
    if (!Grow(n)) return false;
    for (uint32_t i = m_count; i < n; ++i) ConstructDefaultValue(m_type, m_storage + size_t{i} * m_elementSize);
    m_count = n;
    return true;
}

bool ScriptDynArrayImpl::SetAt(uint32_t index, uint32_t initial) {
    if (index < m_count) {
        // A repeated index replaces its element instead of cutting the array.
        uint8_t* at = m_storage + size_t{index} * m_elementSize;
        ReleaseIfNeeded(m_type, at);
        InitialiseValue(m_type, at, initial);
        return true;
    }
    // UINT32_MAX is refused because index + 1 would wrap to 0.
    if (index == UINT32_MAX || !Grow(index + 1)) return false;
    // Fills the gap so that no raw bytes lie below the count: with 2 elements and index 5,
    // elements 2, 3 and 4 get defaults and the count becomes 6.
    for (uint32_t i = m_count; i < index; ++i) ConstructDefaultValue(m_type, m_storage + size_t{i} * m_elementSize);
    InitialiseValue(m_type, m_storage + size_t{index} * m_elementSize, initial);
    m_count = index + 1;
    return true;
}

void ScriptDynArrayImpl::Remove(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= m_count) return;
    const uint32_t i0 = static_cast<uint32_t>(index);
    if (Relocatable(m_type)) {
        uint8_t* at = m_storage + size_t{i0} * m_elementSize;
        ReleaseIfNeeded(m_type, at);
        // Closes the gap bytewise: with 5 elements and index 1, three elements move down. The
        // bytes left in the last place now belong to its neighbour, so they are not released.
        std::memmove(at, at + m_elementSize, size_t{m_count - i0 - 1} * m_elementSize);
    } else {
        // Native values are shifted by assignment. With 4 elements and index 1, element 2 is
        // copied to 1 and 3 to 2; the last one is then a leftover copy and is released.
        for (uint32_t i = i0; i + 1 < m_count; ++i)
            AssignValue(m_type, m_storage + size_t{i} * m_elementSize, m_storage + size_t{i + 1} * m_elementSize);
        ReleaseIfNeeded(m_type, m_storage + size_t{m_count - 1} * m_elementSize);
    }
    --m_count;
}

void ScriptDynArrayImpl::Pop() {
    if (m_count == 0) return;
    // Lowering the count first makes m_count the index of the removed element.
    --m_count;
    ReleaseIfNeeded(m_type, m_storage + size_t{m_count} * m_elementSize);
}

// The pointer holds only until the storage is reallocated or cleared. An index past the end gives
// null.
uint8_t* ScriptDynArrayImpl::At(uint32_t index) const {
    return index < m_count ? m_storage + size_t{index} * m_elementSize : nullptr;
}

// --- map -----------------------------------------------------------------------

ScriptMapImpl::ScriptMapImpl(const ScriptTypeSpec& valueType)
    : m_type(valueType), m_valueSize(ScriptValueSize(valueType)), m_allocator(GetDefaultAllocator()) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced | kGCNodeFinalised;
}

ScriptMapImpl::ScriptMapImpl(const ScriptMapImpl& source)
    : GCObject(), m_type(source.m_type), m_valueSize(source.m_valueSize), m_allocator(source.m_allocator) {
    if (GCNode* node = GC_GetNode(GetGCNode())) node->flags |= kGCNodeTraced | kGCNodeFinalised;
    CopyEntries(source);
}

ScriptMapImpl::~ScriptMapImpl() { Clear(); }

void ScriptMapImpl::Trace() {
    if (!HoldsReferences(m_type)) return;
    for (int32_t i = 0; i < m_entries.Count(); ++i) TraceValue(m_type, m_entries.At(i).value);
}

// Must use the allocator that NewValue used, which is why the map keeps it in m_allocator.
void ScriptMapImpl::FreeValue(uint8_t* value) {
    ReleaseIfNeeded(m_type, value);
    m_allocator->Free(value);
}

void ScriptMapImpl::Clear() {
    // The entries hold bare pointers, so the values have to be freed before the entries that lead
    // to them are erased.
    for (int32_t i = 0; i < m_entries.Count(); ++i) FreeValue(m_entries.At(i).value);
    m_entries.EraseRange(0, m_entries.Count());
    ResetCursor();
}

// Returns raw memory; the caller must construct a value in it before the map is traced or cleared.
// A value size of 0 still gets 4 bytes.
uint8_t* ScriptMapImpl::NewValue() {
    return static_cast<uint8_t*>(m_allocator->Alloc(m_valueSize ? m_valueSize : 4, kMemTagMisc));
}

// Expects an empty map: an existing value under the same name would be overwritten without being
// freed. The copy constructor and Assign both meet this.
void ScriptMapImpl::CopyEntries(const ScriptMapImpl& source) {
    for (int32_t i = 0; i < source.m_entries.Count(); ++i) {
        const auto& e = source.m_entries.At(i);
        uint8_t* value = NewValue();
        CopyConstructValue(m_type, value, e.value);
        m_entries.FindOrInsert(e.name) = value;
    }
    ResetCursor();
}

void ScriptMapImpl::Assign(const ScriptMapImpl& source) {
    if (&source == this) return;
    if (KindOf(m_type) == kKindNone) {
        // Runs before the fields change, because freeing the old values needs the old type and
        // allocator.
        Clear();
        m_type = source.m_type;
        m_valueSize = source.m_valueSize;
        m_allocator = source.m_allocator;
    } else if (!ScriptSpecsEqual(m_type, source.m_type)) {
        return;
    } else {
        Clear();
    }
    CopyEntries(source);
}

uint8_t* ScriptMapImpl::Lookup(const char* key) const {
    if (!key) return nullptr;
    const int32_t i = m_entries.Find(key);
    // Find reports a missing key with an index at or past the count.
    return i < m_entries.Count() ? m_entries.At(i).value : nullptr;
}

uint8_t* ScriptMapImpl::FindOrInsert(const char* key) {
    if (!key) return nullptr;
    uint8_t*& slot = m_entries.FindOrInsert(key);
    // A null slot marks a key that was just added; an existing value is returned untouched.
    if (slot == nullptr) {
        slot = NewValue();
        ConstructDefaultValue(m_type, slot);
        ResetCursor();
    }
    return slot;
}

void ScriptMapImpl::InsertWithInitialValue(const char* key, uint32_t initial) {
    if (!key) return;
    // The value is complete before the entry is looked up, so no slot reference is held while
    // InitialiseValue runs.
    uint8_t* value = NewValue();
    InitialiseValue(m_type, value, initial);
    uint8_t*& slot = m_entries.FindOrInsert(key);
    // A key listed twice: the later value wins, the earlier one is released.
    if (slot != nullptr) FreeValue(slot);
    slot = value;
    ResetCursor();
}

void ScriptMapImpl::Erase(const char* key) {
    if (!key) return;
    const int32_t i = m_entries.Find(key);
    if (i >= m_entries.Count()) return;
    // The value goes first, while index i still names its entry.
    FreeValue(m_entries.At(i).value);
    m_entries.EraseRange(i, i + 1);
    // The cursor may have stood on the erased entry.
    ResetCursor();
}

// Reads the entry directly; the cursor only counts the steps a forward walk would take. From
// cursor 0, asking for 2, 5 and 1 adds 2, 3 and, after going back to 0, 1: 6 steps in all.
uint8_t* ScriptMapImpl::ValueAt(int32_t index) {
    if (index < 0 || index >= m_entries.Count()) return nullptr;
    if (index < m_cursor) m_cursor = 0;
    m_cursorSteps += static_cast<uint64_t>(index - m_cursor);
    m_cursor = index;
    return m_entries.At(index).value;
}

// The offset names the word that holds the reference, not the array itself, so there are two steps
// to the object. An empty slot or an object of another type gives null.
ScriptDynArrayImpl* ScriptArrayAt(uint32_t slotOffset) {
    if (slotOffset == 0) return nullptr;
    auto* object = reinterpret_cast<Ref32<GCObject>*>(ArenaPointer(slotOffset))->Get();
    return dynamic_cast<ScriptDynArrayImpl*>(object);
}

ScriptMapImpl* ScriptMapAt(uint32_t slotOffset) {
    if (slotOffset == 0) return nullptr;
    auto* object = reinterpret_cast<Ref32<GCObject>*>(ArenaPointer(slotOffset))->Get();
    return dynamic_cast<ScriptMapImpl*>(object);
}

// --- built-in methods ----------------------------------------------------------

namespace builtin {

namespace {
// The argument word is an arena offset. Without arguments the key is null, which Lookup and Erase
// accept as not found.
const char* StringArg(int32_t argc, const uint32_t* args) {
    return argc >= 1 && args ? static_cast<const char*>(ArenaPointer(args[0])) : nullptr;
}
int32_t IntArg(int32_t argc, const uint32_t* args) {
    return argc >= 1 && args ? static_cast<int32_t>(args[0]) : 0;
}
}  // namespace

void MapSize(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ScriptMapImpl* map = ContainerOf<ScriptMapImpl>(self);
    WriteInt(result, map ? static_cast<int32_t>(map->GetCount()) : 0);
}

void MapClear(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptMapImpl* map = ContainerOf<ScriptMapImpl>(self)) map->Clear();
}

void MapFind(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ScriptMapImpl* map = ContainerOf<ScriptMapImpl>(self);
    const bool found = map && map->Lookup(StringArg(argc, args)) != nullptr;
    // The result is a single byte, unlike the four bytes that WriteInt stores.
    if (!result.IsNull()) *static_cast<uint8_t*>(result.Get()) = found ? 1 : 0;
}

void MapErase(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ScriptMapImpl* map = ContainerOf<ScriptMapImpl>(self)) map->Erase(StringArg(argc, args));
}

void ArraySize(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self);
    WriteInt(result, array ? static_cast<int32_t>(array->GetCount()) : 0);
}

void ArrayClear(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self)) array->Clear();
}

void ArrayResize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self)) array->Resize(IntArg(argc, args));
}

void ArrayRemove(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self)) array->Remove(IntArg(argc, args));
}

void ArrayPush(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self);
    if (!array || argc < 1 || !args) return;
    // Element kinds passed by address; the others travel in the slot itself.
    switch (KindOf(array->GetElementType())) {
        case kKindNone: case kKindFixedArray: case kKindByte9: case kKindNativeValue: case kKindStruct:
        case kKindByte15:
            // Here the word is the arena offset of the element, and an offset of 0 is passed on as
            // null.
            array->Push(args[0] ? static_cast<const uint8_t*>(ArenaPointer(args[0])) : nullptr);
            return;
        default:
            // Here the word is the element, so Push gets the address of the argument slot and
            // copies from it.
            array->Push(reinterpret_cast<const uint8_t*>(&args[0]));
            return;
    }
}

void ArrayPop(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptDynArrayImpl* array = ContainerOf<ScriptDynArrayImpl>(self)) array->Pop();
}

}  // namespace builtin

}  // namespace qel

namespace qel {

// Splits the pairs into two parallel arrays: (1, 2) and (3, 4) give 1, 3 in the first and 2, 4 in
// the second. Either array may be null. An array whose elements are not word-sized is still
// cleared and stays empty.
void PairList_ToScriptArrays(const LinkedList<WordPair>& list, ScriptDynArrayImpl* first, ScriptDynArrayImpl* second) {
    if (first != nullptr) first->Clear();
    if (second != nullptr) second->Clear();
    // Push copies a whole element: only word-sized elements can take a word.
    const bool intoFirst = first != nullptr && first->GetElementSize() == sizeof(uint32_t);
    const bool intoSecond = second != nullptr && second->GetElementSize() == sizeof(uint32_t);
    for (const WordPair& pair : list) {
        if (intoFirst) first->Push(reinterpret_cast<const uint8_t*>(&pair.first));
        if (intoSecond) second->Push(reinterpret_cast<const uint8_t*>(&pair.second));
    }
}

}  // namespace qel
