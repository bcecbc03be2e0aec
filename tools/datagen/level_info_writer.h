// Writes level-info banks (an object definition whose own-tables word names
// the level set) in the layout of data/objects/level_info_bank.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/objects/level_info_bank.h"
#include "datagen/res_writer.h"

namespace datagen {

struct LevelItemSpec {
    uint16_t nameTextId = 0;
    uint16_t descriptionTextId = 0;
    int32_t value = 0;
    int16_t thirdTextId = 0;
    int32_t object = 0;
    std::vector<LevelObjectEntry> objects;
};

struct LevelPartSpec {
    uint8_t pending = 0;
    uint16_t nameTextId = 0;
    uint16_t descriptionTextId = 0;
    int16_t hintTextId = 0;
    int16_t thirdTextId = 0;
    int32_t object = 0;
    uint32_t target = 0;
    uint16_t progressNameTextId = 0;
    int32_t progressObject = 0;
    std::vector<LevelObjectEntry> objects;
};

struct LevelFlagSpec {
    int16_t nameTextId = 0;
    int16_t secondTextId = 0;
    int32_t object = 0;
    std::vector<LevelObjectEntry> objects;
};

// The hints, messages, items, parts and flags are each counted in 16 bits in the written record,
// so none of these lists may exceed 65535 entries.
struct LevelInfoSpec {
    int16_t nameTextId = 0;
    int32_t number = 0;
    int16_t titleTextId = 0;
    std::vector<LevelHintEntry> hints;
    // Each id becomes one message entry, in this order.
    std::vector<uint16_t> messageTextIds;
    std::vector<LevelItemSpec> items;
    std::vector<LevelPartSpec> parts;
    std::vector<LevelFlagSpec> flags;
    uint16_t objectId = 0;
    int32_t linkedLevel = -1;
    std::string menuKey;   // empty: none
};

// The order list is counted in one byte in the bank, so it holds at most 255 entries; the three
// other lists have 16-bit counts.
struct LevelSetSpec {
    std::vector<LevelInfoSpec> levels;
    std::vector<int32_t> order;
    std::vector<LevelSetEntry> entries;   // the unlock table
    std::vector<LevelObjectiveScreenEntry> objectives;   // the objective table
};

// Only the section id and the level set come from the caller; the surrounding object definition is
// a default one.
ResSectionSpec BuildLevelInfoBankSection(uint32_t id, const LevelSetSpec& spec);

}  // namespace datagen
