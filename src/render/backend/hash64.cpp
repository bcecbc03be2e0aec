/*
 * Computes the checksum with one table lookup for each input byte.
 */
#include "render/backend/hash64.h"

#include <array>

namespace qel {

namespace {

constexpr uint64_t kPolynomial = 0x42F0E1EBA9EA3693ull;

constexpr std::array<uint64_t, 256> BuildTable() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t crc = i << 56;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & (1ull << 63)) ? (crc << 1) ^ kPolynomial : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = BuildTable();
// Entry 1 starts as 1 << 56: seven shifts bring its bit to the top, and the eighth pushes it out
// and leaves just the polynomial.
static_assert(kTable[1] == kPolynomial);

}  // namespace

uint64_t Hash64(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = 0;
    for (size_t i = 0; i < length; ++i) h = kTable[(p[i] ^ h) & 0xFF] ^ (h >> 8);
    return ~h;
}

}  // namespace qel
