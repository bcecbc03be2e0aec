// The drawable of one under-water light ray of a level unit, and the effect a
// ray may run. Least forms: what the game notifier makes, places and releases;
// drawing and the effect itself come with the ray effect.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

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
    Matrix4 m_transform = kMatrix4Identity;   // where the ray is drawn
};

// The effect object of a ray (its particles and sound). The game places it
// again when the ray's unit moves, and stops and releases it when the unit goes.
class UnderWaterRayEffect {
public:
    virtual ~UnderWaterRayEffect() = default;
    virtual void SetPlacement(const Matrix4& placement) = 0;
    virtual void Stop(int32_t mode) = 0;
    // The effect is gone after this call.
    virtual void Release() = 0;
};

}  // namespace qel
