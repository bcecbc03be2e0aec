// The input form of the player-graph target: a 32-bit count n, n pairs of
// 32-bit {patch offset, target offset} (the section's fixups), then the bytes
// of a section whose player object data starts at offset 0.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/player_data_writer.h"

namespace playergraph_fuzz {

inline std::vector<uint8_t> Encode(const datagen::PlayerDataSpec& spec) {
    datagen::SectionLayout layout;
    datagen::LayoutPlayerObjectData(layout, spec);
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(layout.Fixups().size()));
    for (const auto& f : layout.Fixups()) {
        put(f.patchOffset);
        put(f.targetOffset);
    }
    out.insert(out.end(), layout.Data().begin(), layout.Data().end());
    return out;
}

}  // namespace playergraph_fuzz
