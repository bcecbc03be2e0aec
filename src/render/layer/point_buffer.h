// Point buffers: fixed rings of small points that drift and fade out step by
// step, aged once per drawn view by their renderer. Model spreads leave them
// behind and point trails re-seed them; they put nothing on the screen (the
// ageing is what empties them). Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// One point: x, y, z relative to the buffer's origin, half the size given,
// and its alpha (255 new, 0 free).
struct FxPointEntry {
    int16_t x = 0, y = 0, z = 0;
    uint8_t size = 0;
    uint8_t alpha = 0;
};
static_assert(sizeof(FxPointEntry) == 8);

// The header of one allocation; `capacity` entries follow it.
struct FxPointBuffer {
    qel::Vector4 origin;            // w 1.0
    int16_t capacity = 0;
    int16_t writeIndex = 0;         // next entry written (a ring)
    int16_t drift[3] = {0, 0, 0};   // added to every live entry at each ageing step
    int16_t fadeStep = 0;           // 255 / fade, taken off a live entry's alpha at each step
    int16_t liveCount = 0;          // entries with a nonzero alpha
    uint8_t blendCode = 0;
    uint32_t texture = 0;           // texture id
    uint32_t drawWord = 0;

    FxPointEntry* Entries() { return reinterpret_cast<FxPointEntry*>(this + 1); }
    const FxPointEntry* Entries() const { return reinterpret_cast<const FxPointEntry*>(this + 1); }
};
static_assert(sizeof(FxPointBuffer) % alignof(FxPointEntry) == 0);

// One allocation of `capacity` entries, all free, origin (0, 0, 0, 1). Null
// when the allocation fails, for a capacity below 1 and for a fade of 0 or
// less (its fade step would be 255 / 0).
FxPointBuffer* FX_CreatePointBuffer(int32_t capacity, int32_t fade, uint32_t texture, uint32_t drawWord,
                                    const int16_t drift[3], uint8_t blendCode);
void FX_FreePointBuffer(FxPointBuffer* buffer);
// The entry at the write index takes the point and size / 2 and comes alive
// (the live count grows only when it was free); the index wraps at capacity.
void FX_AddPoint(FxPointBuffer* buffer, const qel::Vector3& point, int32_t size);
// The renderer: ages the live points once (nothing while none is live) and
// makes the view matrix of the viewer's player (the first player's for other
// viewers) the current effect view matrix. While the game is paused (the
// paused menu) nothing moves or fades. Draws no geometry.
void FX_DrawPointBuffer(FxPointBuffer* buffer, const Instance* viewer);
// The draw mode of a blend code: 1 gives 2, 4 gives 3, 5 gives 4, any other 1.
int32_t FX_PointBufferDrawMode(uint8_t blendCode);
