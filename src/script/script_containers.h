// The two collected containers of script code: the dynamic array (value kind
// 7) and the map from strings to values (value kind 8). Both hold elements of
// one value kind and construct, copy and release them by that kind. Element
// storage and map values live in the engine arena, since compiled code pushes
// their addresses. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/containers/linked_list.h"
#include "core/containers/name_map.h"
#include "core/memory/allocator.h"
#include "script/gc_handle.h"
#include "script/script_image.h"

namespace qel {

class RCObject;
class ScriptObject;

// Storage larger than this is refused: a count whose byte size passes it could
// not be addressed by the 32-bit sizes compiled code computes with.
constexpr uint64_t kScriptContainerMaxBytes = 0x7FFFFFFF;

// Element types are equal when they hold the same kind of value (the same
// element types, script types or structure).
bool ScriptSpecsEqual(const ScriptTypeSpec& a, const ScriptTypeSpec& b);

class ScriptDynArrayImpl final : public GCObject {
public:
    explicit ScriptDynArrayImpl(const ScriptTypeSpec& elementType);
    // A copy of `source`'s elements; capacity = the source's count.
    explicit ScriptDynArrayImpl(const ScriptDynArrayImpl& source);
    ~ScriptDynArrayImpl() override;

    void Trace() override;
    void Finalize() override { Clear(); }
    const char* GetTypeName() const override { return "ScriptDynArrayImpl"; }

    void Clear();
    // Takes a copy of `source`'s elements; nothing for itself or for an array
    // of another element type (an empty-typed array adopts the source's type).
    void Assign(const ScriptDynArrayImpl& source);
    // Appends a copy of the value at `value`; false when growth was refused.
    bool Push(const uint8_t* value);
    // Negative sizes count as 0; false when growth was refused.
    bool Resize(int32_t count);
    bool Reserve(uint32_t count);
    // Member initialisation: element `index` from its compiled initial value
    // word, the elements before it default-constructed.
    bool SetAt(uint32_t index, uint32_t initial);
    void Remove(int32_t index);
    void Pop();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetElementSize() const { return m_elementSize; }
    const ScriptTypeSpec& GetElementType() const { return m_type; }
    uint8_t* GetStorage() const { return m_storage; }
    // Element address; null outside 0 .. count - 1.
    uint8_t* At(uint32_t index) const;

private:
    // Capacity after growing from `capacity` (1, doubling to 128, then +128).
    static uint32_t NextCapacity(uint32_t capacity);
    bool Grow(uint32_t needed);
    bool Reallocate(uint32_t capacity);

    ScriptTypeSpec m_type;
    uint32_t m_elementSize;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_storage = nullptr;
    RCObject* m_counted = nullptr;  // never set here; released on destruction
};

class ScriptMapImpl final : public GCObject {
public:
    explicit ScriptMapImpl(const ScriptTypeSpec& valueType);
    // A copy of `source`'s entries with its allocator.
    explicit ScriptMapImpl(const ScriptMapImpl& source);
    ~ScriptMapImpl() override;

    void Trace() override;
    void Finalize() override { Clear(); }
    const char* GetTypeName() const override { return "ScriptMapImpl"; }

    void Clear();
    void Assign(const ScriptMapImpl& source);
    // The key's value, or null.
    uint8_t* Lookup(const char* key) const;
    // The key's value, inserted default-constructed when missing.
    uint8_t* FindOrInsert(const char* key);
    // Member initialisation: the key's value from a compiled initial value word.
    void InsertWithInitialValue(const char* key, uint32_t initial);
    // Removes the key's entry (nothing when missing).
    void Erase(const char* key);
    // The value of the index-th entry in key order, or null. Reading indices in
    // increasing order steps the cursor once per read; a lower index restarts.
    uint8_t* ValueAt(int32_t index);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.Count()); }
    const ScriptTypeSpec& GetValueType() const { return m_type; }
    // The key of the index-th entry (tests, diagnostics).
    const char* KeyAt(uint32_t index) const {
        return index < GetCount() ? m_entries.At(static_cast<int32_t>(index)).name : nullptr;
    }
    // Cursor position and the number of single steps it has taken.
    int32_t GetCursor() const { return m_cursor; }
    uint64_t GetCursorSteps() const { return m_cursorSteps; }

private:
    uint8_t* NewValue();
    void FreeValue(uint8_t* value);
    void CopyEntries(const ScriptMapImpl& source);
    void ResetCursor() { m_cursor = 0; }

    ScriptTypeSpec m_type;
    uint32_t m_valueSize;
    int32_t m_cursor = 0;
    uint64_t m_cursorSteps = 0;
    Allocator* m_allocator;
    // Sorted by key, bytewise, keys unique: the engine's one name-sorted map.
    NameMap<uint8_t*> m_entries;
};

// The container a kind-7 or kind-8 slot holds (null when empty or of the
// other kind).
ScriptDynArrayImpl* ScriptArrayAt(uint32_t slotOffset);
ScriptMapImpl* ScriptMapAt(uint32_t slotOffset);

// Shades the references `count` elements of `spec` at `base` hold.
void TraceElements(const ScriptTypeSpec& spec, uint8_t* base, uint32_t count, uint32_t size);

// The built-in method functions (immediate natives on a container as self).
namespace builtin {
void MapSize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void MapClear(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

void MapFind(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void MapErase(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArraySize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArrayClear(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArrayResize(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArrayRemove(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArrayPush(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
void ArrayPop(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
}  // namespace builtin

// Both arrays cleared, then for each pair of the list in order its first
// word appended to `first` and its second to `second`. An array whose
// elements are not 4 bytes (or null) takes nothing.
struct WordPair {
    uint32_t first = 0;
    uint32_t second = 0;
};
void PairList_ToScriptArrays(const LinkedList<WordPair>& list, ScriptDynArrayImpl* first, ScriptDynArrayImpl* second);

}  // namespace qel
