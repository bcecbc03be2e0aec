// The 64-bit CRC that names material slot blocks and vertex layouts: the
// table of the polynomial 0x42F0E1EBA9EA3693 built most significant bit
// first, updated least significant byte first, from 0 and complemented at the
// end ("abc" gives 0x93F9A8965E495C70, no bytes 0xFFFFFFFFFFFFFFFF).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// Safe from any thread: the table is built at compile time.
uint64_t Hash64(const void* bytes, size_t length);

}  // namespace qel
