#include "core/util/crc32.h"

#include <array>

namespace qel {
namespace {

constexpr std::array<uint32_t, 256> BuildCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

// Built by the compiler: no first-use initialisation for two threads to race on.
constexpr std::array<uint32_t, 256> kCrcTable = BuildCrcTable();
static_assert(kCrcTable[1] == 0x04C11DB7u);

}  // namespace

uint32_t ComputeCrc32(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ p[i]];
    return ~crc;
}

}  // namespace qel
