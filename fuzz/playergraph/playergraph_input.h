// The input form of the player-graph target is the object-definition
// target's (a fixup count, the fixups, the section's bytes), with the player
// object data at offset 0 of the section.
#pragma once
#include <cstdint>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "datagen/player_data_writer.h"

namespace playergraph_fuzz {

inline std::vector<uint8_t> Encode(const datagen::PlayerDataSpec& spec) {
    datagen::SectionLayout layout;
    datagen::LayoutPlayerObjectData(layout, spec);
    return objectdef_fuzz::Encode(layout.Section(0, 0));
}

}  // namespace playergraph_fuzz
