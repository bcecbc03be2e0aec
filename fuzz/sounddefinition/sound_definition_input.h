// The input of the sound-definition target: a data-table item as the loader
// leaves it. Byte 0: the fix-up count n (up to 64); then n pairs of u16
// {patch offset, target offset} within the item (each patch gets the arena
// offset of the target, as the loader's table-0 fix-ups do); then the item's
// bytes. Words no fix-up patches stay as they are: anything they name lies
// outside the item and must be refused.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"

namespace fuzzsound {

inline std::vector<uint8_t> Encode(const datagen::ResSectionSpec& item) {
    std::vector<uint8_t> out;
    const size_t n = item.table0.size() < 64 ? item.table0.size() : 64;
    out.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i)
        for (uint32_t v : {item.table0[i].patchOffset, item.table0[i].targetOffset}) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    out.insert(out.end(), item.data.begin(), item.data.end());
    return out;
}

}  // namespace fuzzsound
