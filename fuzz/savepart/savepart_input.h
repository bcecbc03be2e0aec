// The input form of the save-part target: the 0x180000-byte part 0 of a local
// save is mostly zeros, so an input holds only its runs of bytes, each a
// 32-bit little-endian offset into the part, a 16-bit length and the bytes.
// Runs reaching past the part are cut; what no run covers is zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/save/local_save.h"

namespace savepart_fuzz {

// Fills `part` (kLocalSavePartSize bytes, zeroed first) from an input.
inline void Expand(const uint8_t* data, size_t size, std::vector<uint8_t>& part) {
    part.assign(kLocalSavePartSize, 0);
    size_t at = 0;
    while (size - at >= 6) {
        uint32_t offset = 0;
        uint16_t length = 0;
        std::memcpy(&offset, data + at, 4);
        std::memcpy(&length, data + at + 4, 2);
        at += 6;
        const size_t n = length < size - at ? length : size - at;
        if (offset < part.size()) std::memcpy(part.data() + offset, data + at, n < part.size() - offset ? n : part.size() - offset);
        at += n;
    }
}

// The runs of a part: its non-zero stretches, gaps of fewer than 16 zeros
// kept inside a run.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& part) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < part.size()) {
        if (part[i] == 0) {
            ++i;
            continue;
        }
        size_t end = i, zeros = 0;
        while (end < part.size() && zeros < 16 && end - i < 0xFFFF) {
            zeros = part[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        end -= zeros;
        const auto offset = static_cast<uint32_t>(i);
        const auto length = static_cast<uint16_t>(end - i);
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(offset >> (8 * k)));
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.insert(out.end(), part.begin() + static_cast<std::ptrdiff_t>(i), part.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return out;
}

}  // namespace savepart_fuzz
