/*
 * Shares one shadow map among the frame's lights. Reset sets the size limit and area budget,
 * RequestMaps reserves consecutive slots against them, and Pack turns the reserved slots into
 * tiles. Until Reset runs the area is zero and requests are refused; tiles are valid only after
 * Pack.
 */
#include "render/backend/shadow_atlas.h"

#include <algorithm>
#include <functional>

namespace qel {

uint32_t ShadowAtlas::FloorPowerOfTwo(uint32_t size) {
    if (size == 0) return 0;
    // Comparing with half the size keeps the shift from overflowing. For 3000 the half is 1500, so
    // p goes from 1024 to 2048 and stops.
    uint32_t p = 1;
    while (p <= size / 2) p <<= 1;
    return p;
}

void ShadowAtlas::Reset(uint32_t width, uint32_t height) {
    m_width = width;
    m_height = height;
    const bool full = width == kFullWidth && height == kFullHeight;
    m_maxSize = full ? kLargeSize : FloorPowerOfTwo(std::min(width, height));
    m_requestCount = m_slotCount = m_largeMaps = 0;
    // A 1000 x 600 map has a limit of 512 and a budget of 512 x 512; the rest of it is not used.
    m_area = full ? uint64_t{width} * height : uint64_t{m_maxSize} * m_maxSize;
}

bool ShadowAtlas::RequestMaps(LightRecord* record, uint32_t size, int32_t count) {
    size = FloorPowerOfTwo(std::min(size, m_maxSize));
    if (size == 0 || count <= 0) return false;
    if (size == kLargeSize) ++m_largeMaps;
    const uint64_t need = uint64_t{size} * size * static_cast<uint64_t>(count);
    if (m_area < need || m_slotCount + count > kMaxSlots || (size == kLargeSize && m_largeMaps > kMaxLargeMaps))
        return false;
    m_requests[m_requestCount++] = {record, size, m_slotCount, count};
    for (int32_t i = 0; i < count; ++i) {
        // Size in the high half makes a plain integer sort order by size; the low half remembers
        // the slot.
        m_words[m_slotCount] = size << 16 | static_cast<uint32_t>(m_slotCount);
        ++m_slotCount;
    }
    m_area -= need;
    return true;
}

void ShadowAtlas::Pack() {
    uint32_t order[kMaxSlots];
    std::copy(m_words, m_words + m_slotCount, order);
    // Largest first means a popped square is never smaller than the tile it must hold.
    std::sort(order, order + m_slotCount, std::greater<uint32_t>());
    // Free squares, top of the stack last. At most 3 pushes per split and
    // 11 splits from 2,048 down to 1 between pops keep it well inside 64.
    Tile stack[64];
    int32_t top = 0;
    if (m_width == kFullWidth && m_height == kFullHeight) {
        stack[top++] = {3072, 2048, 1024};
        stack[top++] = {2048, 2048, 1024};
        stack[top++] = {1024, 2048, 1024};
        stack[top++] = {0, 2048, 1024};
        // The large squares go on last so that they are popped first, before the 1024 ones.
        stack[top++] = {2048, 0, 2048};
        stack[top++] = {0, 0, 2048};
    } else {
        stack[top++] = {0, 0, m_maxSize};
    }
    for (int32_t i = 0; i < m_slotCount; ++i) {
        const uint32_t size = order[i] >> 16;
        const uint32_t slot = order[i] & 0xFFFFu;
        // Accepted areas never exceed the map, so a square is always left.
        if (top == 0) break;
        Tile t = stack[--top];
        // Each round keeps the top-left quarter and pushes the other three. A 256 tile from a 1024
        // square at 0, 0 passes through 512 and lands at 0, 0; the next 256 tile takes 0, 256.
        while (t.size > size && top + 3 <= 64) {
            const uint32_t h = t.size / 2;
            stack[top++] = {t.x + h, t.y + h, h};
            stack[top++] = {t.x + h, t.y, h};
            stack[top++] = {t.x, t.y + h, h};
            t.size = h;
        }
        m_tiles[slot] = {t.x, t.y, size};
    }
}

}  // namespace qel
