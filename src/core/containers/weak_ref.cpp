/*
 * Hands out counted slots from one table, created on first need, and threads the unused ones into
 * a free list through their own object field. An object takes its slot when first referenced and
 * holds one count on it; each WeakRef pointing there holds another. When the object lets go, the
 * object pointer is nulled before the count drops, so the remaining references read null until
 * they drop theirs. Whichever side brings the count to 0 puts the slot back on the list.
 */
#include "core/containers/weak_ref.h"

#include "core/fatal/fatal_error.h"
#include "core/containers/container_memory.h"

namespace qel {

namespace {
WeakRefSlot* s_slots = nullptr;
uint32_t s_slotCount = 0;
WeakRefSlot* s_freeHead = nullptr;

void EnsureTable() {
    if (s_slots == nullptr) WeakRef::InitSlotTable(kWeakRefSlotCount);
}

uint16_t IndexOf(const WeakRefSlot* slot) { return static_cast<uint16_t>(slot - s_slots); }

// One reference (or the object's link) lets go; an unused slot goes back to the
// front of the free list.
void Unref(WeakRefSlot* slot) {
    if (--slot->count == 0) {
        // The field changes meaning here: it now holds the next free slot, so no counted reference
        // may still read it.
        slot->object = s_freeHead;
        s_freeHead = slot;
    }
}
}  // namespace

void RCWeakRef::Release(WeakRefSlot* slot) {
    if (slot == nullptr || slot->count <= 0) return;
    Unref(slot);
}

uint32_t WeakRef::InitSlotTable(uint32_t count) {
    if (s_slots != nullptr) return 0;
    if (count > 65536) {
        FatalError("Weak reference slot table of %u slots requested; slot indices are 16-bit (at most 65536)", count);
    }
    // A count of 0 still allocates one slot, because a non-null s_slots is what marks the table as
    // created.
    const uint32_t allocated = count == 0 ? 1 : count;
    s_slots = static_cast<WeakRefSlot*>(
        container_detail::AllocBlock(sizeof(WeakRefSlot) * allocated, kMemTagContainer));
    for (uint32_t i = 0; i < allocated; ++i) s_slots[i] = WeakRefSlot{nullptr, 0};
    s_slotCount = count;
    s_freeHead = nullptr;
    // Runs downward so that the lowest index ends at the head: a count of 4 pushes 3, 2, 1 and
    // leaves slot 0 off the list.
    for (uint32_t i = count; i-- > 1;) {
        s_slots[i].object = s_freeHead;
        s_freeHead = &s_slots[i];
    }
    return count < 2 ? 0 : count - 1;
}

bool WeakRef::IsSlotTableReady() { return s_slots != nullptr; }

uint16_t WeakRef::AllocSlot(void* object) {
    EnsureTable();
    WeakRefSlot* slot = s_freeHead;
    if (slot == nullptr) {
        FatalError("Weak reference slot table is full: all %u slots are in use",
                   s_slotCount > 0 ? s_slotCount - 1 : 0);
    }
    s_freeHead = static_cast<WeakRefSlot*>(slot->object);
    slot->object = object;
    return IndexOf(slot);
}

const WeakRefSlot* WeakRef::GetSlot(uint16_t index) {
    return (s_slots != nullptr && index < s_slotCount) ? &s_slots[index] : nullptr;
}

WeakRefSlot* WeakRef::ObjectSlot(uint16_t& index, void* object) {
    if (index == 0) {
        index = AllocSlot(object);
        // This is the object's own link, so the first reference leaves the count at 2 once Acquire
        // adds its own.
        ++s_slots[index].count;
    }
    return &s_slots[index];
}

void WeakRef::ReleaseObject(uint16_t& index) {
    if (index == 0) return;
    WeakRefSlot* slot = &s_slots[index];
    index = 0;
    slot->object = nullptr;
    Unref(slot);
}

WeakRefTarget::~WeakRefTarget() { WeakRef::ReleaseObject(m_weakRefSlot); }

void WeakRefTarget::ReleaseWeakRefs() { WeakRef::ReleaseObject(m_weakRefSlot); }

void WeakRef::Acquire(WeakRefTarget* object) {
    if (object == nullptr) {
        m_slot = nullptr;
        return;
    }
    m_slot = ObjectSlot(object->m_weakRefSlot, object);
    ++m_slot->count;
}

void WeakRef::Drop() {
    if (m_slot == nullptr) return;
    Unref(m_slot);
    m_slot = nullptr;
}

WeakRef::WeakRef(const WeakRef& other) : m_slot(other.m_slot) {
    if (m_slot != nullptr) ++m_slot->count;
}

WeakRef& WeakRef::operator=(const WeakRef& other) {
    if (m_slot != other.m_slot) {
        Drop();
        m_slot = other.m_slot;
        if (m_slot != nullptr) ++m_slot->count;
    }
    return *this;
}

WeakRef& WeakRef::operator=(WeakRef&& other) noexcept {
    if (this != &other) {
        Drop();
        m_slot = other.m_slot;
        other.m_slot = nullptr;
    }
    return *this;
}

void WeakRef::Assign(WeakRefTarget* object) {
    if (object != nullptr && m_slot != nullptr && object->m_weakRefSlot != 0 &&
        m_slot == &s_slots[object->m_weakRefSlot]) {
        return;
    }
    // If this was the last count on the old slot, it goes to the head of the free list, and an
    // object without a slot then takes that same one.
    Drop();
    Acquire(object);
}

}  // namespace qel

