// The input form of the object-definition target: a 32-bit count n, n pairs of
// 32-bit {patch offset, target offset} (table-0 fixups of the section), then the
// section's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/arena.h"
#include "datagen/res_writer.h"

namespace objectdef_fuzz {

// The parts of an input; false when it is too short for its fixup count.
struct Input {
    uint32_t count = 0;
    const uint8_t* pairs = nullptr;
    const uint8_t* section = nullptr;
    uint32_t sectionSize = 0;
};
inline bool Split(const uint8_t* data, size_t size, Input& out) {
    if (size < 4 || size > (1u << 20)) return false;
    std::memcpy(&out.count, data, 4);
    if (out.count > 4096 || 4 + uint64_t{out.count} * 8 > size) return false;
    out.pairs = data + 4;
    out.section = data + 4 + size_t{out.count} * 8;
    out.sectionSize = static_cast<uint32_t>(size - 4 - size_t{out.count} * 8);
    return true;
}
// Writes each fixup's target as an arena reference into `bytes` (the section
// as loaded), as the loader applies table 0; pairs leaving the section are
// skipped.
inline void ApplyFixups(const Input& in, uint8_t* bytes) {
    for (uint32_t i = 0; i < in.count; ++i) {
        uint32_t patch, target;
        std::memcpy(&patch, in.pairs + 8 * i, 4);
        std::memcpy(&target, in.pairs + 8 * i + 4, 4);
        if (uint64_t{patch} + 4 > in.sectionSize || target >= in.sectionSize) continue;
        const uint32_t word = qel::ArenaOffsetOf(bytes + target);
        std::memcpy(bytes + patch, &word, 4);
    }
}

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
