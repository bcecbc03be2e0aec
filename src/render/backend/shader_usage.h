// Which pixel-shader variants a level uses: per shader family, the set of
// Boolean-constant masks (0-127) it is drawn with. Filled from the level's
// shader-usage list.
//
// Usage-list form: records of u32 values, each a non-zero family id followed by
// mask numbers and ended by 255; a family id of 0 ends the list. Little-endian.
// Values of 128 or more are ignored; a record or list cut short ends at the end
// of the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/containers/hash_table.h"

namespace qel {

struct ShaderUsageMask {
    uint64_t bits[2] = {0, 0};
    bool Test(uint32_t n) const { return n < 128 && ((bits[n >> 6] >> (n & 63)) & 1u); }
    // True when the bit was newly set.
    bool Set(uint32_t n) {
        if (n >= 128 || Test(n)) return false;
        bits[n >> 6] |= uint64_t{1} << (n & 63);
        return true;
    }
    bool Empty() const { return bits[0] == 0 && bits[1] == 0; }
};

// Key {family id, 0}; the bucket is the family id modulo the bucket count.
struct ShaderUsageHasher {
    uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key); }
};

class ShaderUsageTable {
public:
    ShaderUsageTable();
    // Clears every mask and the bit count, then, with data, sets the listed bits.
    void Load(const uint8_t* data, size_t size);
    ShaderUsageMask* Find(uint32_t familyId);
    // The family's mask, made empty when missing.
    ShaderUsageMask& FindOrAdd(uint32_t familyId);
    uint32_t BitCount() const { return m_bitCount; }
    uint32_t BucketCount() const { return m_table.BucketCount(); }

private:
    HashTable<uint64_t, ShaderUsageMask, ShaderUsageHasher> m_table;
    uint32_t m_bitCount = 0;
};

// Walks a usage list: calls `visit` (family id, mask number) for every listed
// value below 128. Never reads past `size`.
void ForEachShaderUsage(const uint8_t* data, size_t size, const std::function<void(uint32_t, uint32_t)>& visit);

}  // namespace qel
