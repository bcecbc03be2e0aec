// Writes the unlockables table (script/unlockables_table.h) as a data item:
// section type 7 with the table's sub-type, its arrays and texts behind the
// header and table-0 fixups for every pointer slot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/section_layout.h"
#include "script/unlockables_table.h"

namespace datagen {

struct UnlockablesSpec {
    struct Group {
        int32_t kind = 0;
        int32_t collectedCount = 0;
        std::vector<uint32_t> rewards;
    };
    struct Extra {
        int16_t id = 0;
        int32_t unlockEntry = -1;
        std::array<std::string, 3> texts;  // "" writes a null slot
        int16_t value = 0;
    };
    std::vector<uint16_t> rewardCategories;
    std::vector<Group> groups;
    std::vector<UnlockEntryRecord> entries;
    // Cinematics, concept, character, environment and gear images.
    std::array<std::vector<Extra>, 5> extras;
    std::vector<Extra> costumes;  // id and unlock entry
    struct Movie {
        int16_t id = 0;
        int32_t rewardIndex = -1;
        std::string path;                  // "" writes a null slot
        std::array<std::string, 3> texts;  // "" writes a null slot
    };
    std::vector<Movie> movies;
    std::vector<Extra> music;     // id and unlock entry; no sound
};

// An unlock entry with every condition off (no group, no reward).
UnlockEntryRecord EmptyUnlockEntry();

// The table's bytes and fixups (offsets from its start).
SectionLayout LayOutUnlockables(const UnlockablesSpec& spec);
ResSectionSpec BuildUnlockablesSection(uint32_t id, const UnlockablesSpec& spec);

}  // namespace datagen
