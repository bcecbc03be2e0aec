// CRC-32 as used for vertex attribute keys and user-data files: polynomial
// 0x04C11DB7, most significant bit first, initial value 0xFFFFFFFF, result
// complemented (the check value of "123456789" is 0xFC891918).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// Safe from any thread: the table is built at compile time.
uint32_t ComputeCrc32(const void* bytes, size_t length);

}  // namespace qel
