// The frame's shadow-map requests and their places in the shadow atlas.
// Requests are accepted while slots (16), area and the two large maps last;
// packing then places the largest maps first by splitting free squares.
//
// The atlas is the shadow map's real size: 4,096 x 3,072 is laid out as two
// 2,048 squares above four 1,024 squares; any other size is one square of its
// smaller side, so a tile never leaves the map.
#pragma once
#include <cstdint>

namespace qel {

struct LightRecord;

class ShadowAtlas {
public:
    static constexpr int32_t kMaxSlots = 16;
    static constexpr uint32_t kLargeSize = 2048;
    static constexpr int32_t kMaxLargeMaps = 2;
    static constexpr uint32_t kFullWidth = 4096, kFullHeight = 3072;

    struct Tile {
        uint32_t x, y, size;
    };
    struct Request {
        LightRecord* record;
        uint32_t size;
        int32_t firstSlot;
        int32_t count;
    };

    // A largest power of two at most `size` (0 stays 0): packing splits
    // squares in halves.
    static uint32_t FloorPowerOfTwo(uint32_t size);

    // Empties the allocator for a map of width x height.
    void Reset(uint32_t width, uint32_t height);
    // Accepts `count` maps of `size` (after FloorPowerOfTwo and the limits of
    // the map) for `record`; false when refused or when nothing is asked.
    bool RequestMaps(LightRecord* record, uint32_t size, int32_t count);
    // Gives every slot its tile.
    void Pack();

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // The side no tile exceeds.
    uint32_t MaxSize() const { return m_maxSize; }
    int32_t RequestCount() const { return m_requestCount; }
    const Request& RequestAt(int32_t i) const { return m_requests[i]; }
    int32_t SlotCount() const { return m_slotCount; }
    uint64_t AreaLeft() const { return m_area; }
    int32_t LargeMapCount() const { return m_largeMaps; }
    uint32_t SlotWord(int32_t slot) const { return m_words[slot]; }
    const Tile& SlotTile(int32_t slot) const { return m_tiles[slot]; }

private:
    uint32_t m_width = kFullWidth, m_height = kFullHeight;
    uint32_t m_maxSize = kLargeSize;
    Request m_requests[kMaxSlots] = {};
    int32_t m_requestCount = 0;
    int32_t m_slotCount = 0;
    uint64_t m_area = 0;
    int32_t m_largeMaps = 0;
    uint32_t m_words[kMaxSlots] = {};
    Tile m_tiles[kMaxSlots] = {};
};

}  // namespace qel
