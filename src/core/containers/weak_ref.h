// Weak references through one process-wide slot table. An object and every
// weak reference to it share a slot; when the object dies the slot's object
// pointer is cleared and the slot lives on until the last reference has noticed,
// then returns to the front of the free list. Resolving a reference is one load
// and one test.
//
// The table has 8192 slots (slot 0 means "none", so 8191 are usable) and does
// not grow; taking a slot from a full table ends the process with a message.
// Main thread only; nothing is locked.
#pragma once
#include <cstdint>

namespace qel {

constexpr uint32_t kWeakRefSlotCount = 8192;

struct WeakRefSlot {
    // The object; for a free slot, the next free slot.
    void* object;
    // References pointing here, plus one while the object is alive and linked.
    int32_t count;
};

// Base of objects that can be weakly referenced: keeps the object's slot index
// (0 = none yet) and releases the slot when the object dies.
class WeakRefTarget {
public:
    WeakRefTarget() = default;
    // A copy is a different object: it gets a slot of its own when referenced.
    WeakRefTarget(const WeakRefTarget&) {}
    WeakRefTarget& operator=(const WeakRefTarget&) { return *this; }
    ~WeakRefTarget();

    uint16_t GetWeakRefSlotIndex() const { return m_weakRefSlot; }
    // The object lives on but stands for something new (a pooled record
    // handed out again): every reference taken so far resolves to null.
    void ReleaseWeakRefs();

private:
    friend class WeakRef;
    uint16_t m_weakRefSlot = 0;
};

class WeakRef {
public:
    // Creates the table with count slots unless it exists (then returns 0).
    // Slots 1 .. count - 1 are chained free in ascending order; returns count - 1
    // (0 for fewer than 2). A count above 65536 cannot be indexed by a 16-bit
    // slot index and ends the process.
    static uint32_t InitSlotTable(uint32_t count);
    static bool IsSlotTableReady();
    // Takes the first free slot (creating the table with 8192 slots first when
    // needed) and stores object in it; the count is left as it is.
    static uint16_t AllocSlot(void* object);
    static const WeakRefSlot* GetSlot(uint16_t index);

    // Object-side hooks for kinds that keep their own 16-bit slot index instead
    // of deriving from WeakRefTarget. Get-or-create: with index 0 a slot is taken,
    // its number stored in index and the object's own link counted.
    static WeakRefSlot* ObjectSlot(uint16_t& index, void* object);
    // Run by the object's destructor: clears the slot's object and drops the
    // object's link; a slot whose count reaches 0 returns to the free list.
    static void ReleaseObject(uint16_t& index);

    WeakRef() = default;
    explicit WeakRef(WeakRefTarget* object) { Acquire(object); }
    WeakRef(const WeakRef& other);
    WeakRef(WeakRef&& other) noexcept : m_slot(other.m_slot) { other.m_slot = nullptr; }
    WeakRef& operator=(const WeakRef& other);
    WeakRef& operator=(WeakRef&& other) noexcept;
    ~WeakRef() { Drop(); }

    // Points the reference at object (null clears it). The same object again
    // leaves the count unchanged.
    void Assign(WeakRefTarget* object);
    // The object, or null. A reference whose object died lets go of its slot here.
    WeakRefTarget* Get() {
        if (m_slot == nullptr) return nullptr;
        if (m_slot->object != nullptr) return static_cast<WeakRefTarget*>(m_slot->object);
        Drop();
        return nullptr;
    }
    template <class T>
    T* Get() {
        return static_cast<T*>(Get());
    }
    bool IsValid() const { return m_slot != nullptr && m_slot->object != nullptr; }

private:
    void Acquire(WeakRefTarget* object);
    void Drop();

    WeakRefSlot* m_slot = nullptr;
};

// The held object while it lives; otherwise the holder lets go of its slot
// (which goes back to the free list once nothing counts it) and null.
inline WeakRefTarget* WeakRef_GetOrRelease(WeakRef& holder) { return holder.Get(); }

// A counted hold on a weak-reference slot kept without a WeakRef object (the
// slot pointer stored in a record).
struct RCWeakRef {
    // Drops one count; at 0 the slot goes back to the front of the free list.
    // Null, or a slot whose count is already 0, is left alone.
    static void Release(WeakRefSlot* slot);
};

}  // namespace qel
