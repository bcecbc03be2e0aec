// The input form of the object-definition target: a 32-bit count n, n pairs of
// 32-bit {patch offset, target offset} (table-0 fixups of the section), then the
// section's bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"

namespace objectdef_fuzz {

inline std::vector<uint8_t> Encode(const datagen::ResSectionSpec& section) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(section.table0.size()));
    for (const auto& f : section.table0) {
        put(f.patchOffset);
        put(f.targetOffset);
    }
    out.insert(out.end(), section.data.begin(), section.data.end());
    return out;
}

}  // namespace objectdef_fuzz
