// The drawable of one under-water light ray of a level unit. Least form: what
// the game notifier makes and releases; drawing comes with the ray effect.
#pragma once
#include <cstdint>

namespace qel {

class UnderWaterRayDrawable {
public:
    // Built from the unit's 256-byte ray record and the game's item for it.
    UnderWaterRayDrawable(const uint8_t* record, void* item) : m_record(record), m_item(item) {}
    // Releases the drawable (the shared-mesh rays); frees it when `free` is set.
    static void Release(UnderWaterRayDrawable* drawable, int32_t free);

    const uint8_t* m_record;
    void* m_item;
    float m_fade[2] = {1.0f, 1.0f};
};

}  // namespace qel
