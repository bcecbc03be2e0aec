// Section type 2: stored animations. Every loaded animation sits in one table
// of 3000 reference-counted slots, shared by id: a second section with an id
// already loaded only raises the count. Handles are slot indices; objects
// refer to their animations by slot (ObjectAnimEntry, filled when the object
// loads).
#pragma once
#include <cstdint>

#include "anim/animation_data.h"
#include "data/res/resolve_section.h"

class AnimationTable {
public:
    static constexpr int32_t kSlotCount = 3000;
    static constexpr int32_t kMaxId = 0x7FFF;   // ids are 1..0x7FFF

    struct Slot {
        uint16_t refs = 0;        // 0 = free
        int16_t id = 0;
        uint8_t* data = nullptr;  // game-heap block, used in place
        uint32_t size = 0;        // the section's bytes
        bool bad = false;         // refused at its end: not loaded
    };

    // The first slot in use holding `id` (and not refused), or -1.
    static int32_t Find(int32_t id);
    // An id already in the table: its count goes up, *slot is its index and the
    // result null. Otherwise a new block of `size` bytes in a new slot, or null
    // and *slot -1 when the table is full (the block is given back).
    static uint8_t* Acquire(int32_t id, uint32_t size, int32_t* slot, bool* alreadyPresent);
    // The first free slot from the lowest-free hint on; -1 when full.
    static int32_t AddSlot(uint8_t* data, int32_t id, uint32_t size);
    // Lowers the count; the last release frees the block and lowers the hint.
    static void Release(int32_t slot);
    // The animation of a loaded slot; null for a free, refused or bad index.
    static const AnimationData* GetData(int32_t slot);
    static const Slot* GetSlot(int32_t slot);
    static Slot* GetSlotForLoad(int32_t slot);
    static int32_t GetLowestFreeHint();
    // Frees every slot (tests, shutdown).
    static void Reset();
};

class AnimationSection : public ResolveSection {
public:
    ~AnimationSection() override = default;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t handle) override;
    // Bytes past the block are refused (the animation then loads as not loaded).
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    // Checks the whole record; a record that cannot be sampled safely loads as
    // not loaded, with a line naming its id.
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) override;
    void HandleResourceCancel(int32_t handle) override { ReleaseResource(handle); }
    void* GetBaseResourcePointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t handle) override;
    uint32_t GetResourceDataSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;
};
