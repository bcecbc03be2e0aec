/*
 * Keeps rings of small fading points, each ring in one allocation with its header. Adding a point
 * writes at the write index, which comes round to the oldest entry once the ring is full; drawing
 * ages the live points by one step and frees those whose alpha runs out. Both rely on liveCount
 * matching the number of entries with nonzero alpha, because the ageing loop stops once it has
 * seen that many.
 */
#include "render/layer/point_buffer.h"

#include <cstdlib>
#include <new>

#include "core/tracker/game_tracker.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/view_queries.h"

FxPointBuffer* FX_CreatePointBuffer(int32_t capacity, int32_t fade, uint32_t texture, uint32_t drawWord,
                                    const int16_t drift[3], uint8_t blendCode) {
    // The upper bound is the largest int16_t, the type of both capacity and writeIndex.
    if (capacity < 1 || capacity > 0x7FFF || fade <= 0) return nullptr;
    const size_t bytes = sizeof(FxPointBuffer) + static_cast<size_t>(capacity) * sizeof(FxPointEntry);
    void* block = ::operator new(bytes, std::align_val_t{alignof(FxPointBuffer)}, std::nothrow);
    if (block == nullptr) return nullptr;
    auto* b = new (block) FxPointBuffer;
    b->origin = qel::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    b->capacity = static_cast<int16_t>(capacity);
    for (int32_t k = 0; k < 3; ++k) b->drift[k] = drift != nullptr ? drift[k] : 0;
    b->fadeStep = static_cast<int16_t>(255 / fade);
    b->blendCode = blendCode;
    b->texture = texture;
    b->drawWord = drawWord;
    FxPointEntry* entries = b->Entries();
    for (int32_t i = 0; i < capacity; ++i) new (&entries[i]) FxPointEntry;
    return b;
}

void FX_FreePointBuffer(FxPointBuffer* buffer) {
    if (buffer == nullptr) return;
    // The block came from aligned operator new with placement construction, so the destructor is
    // run by hand and the memory goes back through the matching aligned delete.
    buffer->~FxPointBuffer();
    ::operator delete(buffer, std::align_val_t{alignof(FxPointBuffer)});
}

void FX_AddPoint(FxPointBuffer* buffer, const qel::Vector3& point, int32_t size) {
    if (buffer == nullptr || buffer->capacity <= 0) return;
    if (buffer->writeIndex < 0 || buffer->writeIndex >= buffer->capacity) buffer->writeIndex = 0;
    FxPointEntry& e = buffer->Entries()[buffer->writeIndex];
    e.x = static_cast<int16_t>(point.x);
    e.y = static_cast<int16_t>(point.y);
    e.z = static_cast<int16_t>(point.z);
    e.size = static_cast<uint8_t>(size / 2);
    // Overwriting an entry that is still fading must not count it twice.
    if (e.alpha == 0) ++buffer->liveCount;
    e.alpha = 255;
    buffer->writeIndex = static_cast<int16_t>(buffer->writeIndex + 1 >= buffer->capacity ? 0 : buffer->writeIndex + 1);
}

void FX_DrawPointBuffer(FxPointBuffer* buffer, const Instance* viewer) {
    if (buffer == nullptr || buffer->liveCount == 0) return;
    FX_SetViewMatrix(GetInstanceViewMatrix(viewer));
    const bool paused = gGT.gameMode == kGameModePausedMenu;
    const int32_t fade = paused ? 0 : buffer->fadeStep;
    int16_t drift[3] = {0, 0, 0};
    if (!paused)
        for (int32_t k = 0; k < 3; ++k) drift[k] = buffer->drift[k];
    // A copy, because the loop lowers liveCount as points expire. With three live points and the
    // first expiring, comparing with the field would stop after the second and leave the third
    // unaged.
    const int32_t live = buffer->liveCount;
    int32_t seen = 0;
    FxPointEntry* entries = buffer->Entries();
    for (int32_t i = 0; i < buffer->capacity && seen < live; ++i) {
        FxPointEntry& e = entries[i];
        if (e.alpha == 0) continue;
        ++seen;
        const int32_t alpha = e.alpha - fade;
        if (alpha <= 0) {
            e.alpha = 0;
            --buffer->liveCount;
        } else {
            e.alpha = static_cast<uint8_t>(alpha);
        }
        // 16-bit wrap-around, as the entries keep them.
        e.x = static_cast<int16_t>(static_cast<uint16_t>(e.x) + static_cast<uint16_t>(drift[0]));
        e.y = static_cast<int16_t>(static_cast<uint16_t>(e.y) + static_cast<uint16_t>(drift[1]));
        e.z = static_cast<int16_t>(static_cast<uint16_t>(e.z) + static_cast<uint16_t>(drift[2]));
    }
}

int32_t FX_PointBufferDrawMode(uint8_t blendCode) {
    switch (blendCode) {
    case 1: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
    }
}
