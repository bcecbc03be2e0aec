/*
 * Keeps loaded animations in a fixed array of reference-counted slots and fills them from section
 * data. StartResource claims or shares a slot, HandleResourceData copies the pieces into its
 * block, and HandleResourceEnd decides whether the sampler may see the result. A refused slot
 * stays occupied with its bad flag set: Find and GetData pass over it, while its handle still
 * needs a release to free the block.
 */
#include "anim/animation_section.h"

#include <cstring>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"

namespace {

AnimationTable::Slot s_slots[AnimationTable::kSlotCount];
// Slots below this index are in use, so the search for a free one can start here. It reaches
// kSlotCount when the last slot is handed out.
int32_t s_lowestFree = 0;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < AnimationTable::kSlotCount && s_slots[slot].refs != 0; }

}  // namespace

int32_t AnimationTable::Find(int32_t id) {
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (s_slots[i].refs != 0 && !s_slots[i].bad && s_slots[i].id == id) return i;
    return -1;
}

uint8_t* AnimationTable::Acquire(int32_t id, uint32_t size, int32_t* slot, bool* alreadyPresent) {
    const int32_t found = Find(id);
    if (found >= 0) {
        // The count stops at 0xFFFF, since one more would wrap it to 0 and mark the slot free.
        if (s_slots[found].refs != 0xFFFF) ++s_slots[found].refs;
        *slot = found;
        *alreadyPresent = true;
        return nullptr;
    }
    *alreadyPresent = false;
    auto* block = static_cast<uint8_t*>(GetResourceAllocator()->Alloc(size != 0 ? size : 1, qel::kMemTagMisc));
    *slot = AddSlot(block, id, size);
    if (*slot < 0) {
        GetResourceAllocator()->Free(block);
        return nullptr;
    }
    return block;
}

int32_t AnimationTable::AddSlot(uint8_t* data, int32_t id, uint32_t size) {
    for (int32_t i = s_lowestFree < 0 ? 0 : s_lowestFree; i < kSlotCount; ++i) {
        if (s_slots[i].refs != 0) continue;
        s_slots[i] = Slot{1, static_cast<int16_t>(id), data, size, false};
        s_lowestFree = i + 1;
        return i;
    }
    return -1;
}

void AnimationTable::Release(int32_t slot) {
    if (!ValidSlot(slot)) return;
    Slot& s = s_slots[slot];
    if (--s.refs != 0) return;
    GetResourceAllocator()->Free(s.data);
    s = Slot{};
    // Releasing slot 2 with the hint at 5 moves the hint to 2; releasing slot 7 leaves it at 5.
    if (slot < s_lowestFree) s_lowestFree = slot;
}

const AnimationData* AnimationTable::GetData(int32_t slot) {
    if (!ValidSlot(slot) || s_slots[slot].bad) return nullptr;
    return reinterpret_cast<const AnimationData*>(s_slots[slot].data);
}

const AnimationTable::Slot* AnimationTable::GetSlot(int32_t slot) {
    return (slot >= 0 && slot < kSlotCount) ? &s_slots[slot] : nullptr;
}

// Unlike GetData this also returns a refused slot, so the remaining pieces and the end call of a
// failed load still find it.
AnimationTable::Slot* AnimationTable::GetSlotForLoad(int32_t slot) {
    return ValidSlot(slot) ? &s_slots[slot] : nullptr;
}

int32_t AnimationTable::GetLowestFreeHint() { return s_lowestFree; }

void AnimationTable::Reset() {
    for (Slot& s : s_slots) {
        if (s.refs != 0) GetResourceAllocator()->Free(s.data);
        s = Slot{};
    }
    s_lowestFree = 0;
}

int32_t AnimationSection::StartResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    // Set before the id check, so an early return also tells the loader to skip the data.
    if (doNotLoad != nullptr) *doNotLoad = true;
    // Table ids are 16-bit; an id outside 1..0x7FFF could not be found again.
    if (id < 1 || id > static_cast<uint32_t>(AnimationTable::kMaxId)) {
        QEL_DPRINTF(g_dcResource, "Animation %u: id outside 1..32767, not loaded\n", id);
        return -1;
    }
    int32_t slot = -1;
    bool present = false;
    AnimationTable::Acquire(static_cast<int32_t>(id), size, &slot, &present);
    if (doNotLoad != nullptr) *doNotLoad = present || slot < 0;
    return slot;
}

void AnimationSection::ReleaseResource(int32_t handle) { AnimationTable::Release(handle); }

uint32_t AnimationSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    if (slot == nullptr) return count;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with count 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (uint64_t{offset} + count > slot->size) {
        slot->bad = true;   // nothing lands outside the block
        return count;
    }
    std::memcpy(slot->data + offset, bytes, count);
    return count;
}

int32_t AnimationSection::HandleResourceEnd(int32_t handle, const ResSectionRecord&) {
    AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    if (slot == nullptr) return 0;
    std::string why;
    // The order matters: the id is read only after the check has accepted the block, and each
    // refusing branch leaves a reason for the log line.
    if (slot->bad) {
        why = "data past its block";
    } else if (!AnimationData_Check(slot->data, slot->size, &why)) {
        slot->bad = true;
    } else if (reinterpret_cast<const AnimationData*>(slot->data)->id != slot->id) {
        why = "its record holds id " + std::to_string(reinterpret_cast<const AnimationData*>(slot->data)->id);
        slot->bad = true;
    }
    if (slot->bad) QEL_DPRINTF(g_dcResource, "Animation %d is corrupt (%s), not loaded\n", slot->id, why.c_str());
    return 0;
}

void* AnimationSection::GetBaseResourcePointer(int32_t handle) {
    const AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    return slot != nullptr ? slot->data : nullptr;
}

uint32_t AnimationSection::GetResourceSize(int32_t handle) {
    const AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    return slot != nullptr ? static_cast<uint32_t>(GetResourceAllocator()->GetBlockSize(slot->data)) : 0;
}

uint32_t AnimationSection::GetResourceDataSize(int32_t handle) {
    const AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    return slot != nullptr ? slot->size : 0;
}

int32_t AnimationSection::GetRefCount(int32_t handle) {
    const AnimationTable::Slot* slot = AnimationTable::GetSlotForLoad(handle);
    return slot != nullptr ? slot->refs : 0;
}

int32_t AnimationSection::FindResource(uint32_t id) {
    // Compared unsigned before the cast, so 0xFFFFFFFF is refused instead of turning into -1.
    return id <= static_cast<uint32_t>(AnimationTable::kMaxId) ? AnimationTable::Find(static_cast<int32_t>(id)) : -1;
}
